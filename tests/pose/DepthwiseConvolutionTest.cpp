// Our depthwise kernel against OpenCV's own convolution on the same layer, and the
// convolutions it must leave to OpenCV.
#include <gtest/gtest.h>

#include <array>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "pose/DepthwiseConvolution.h"

namespace {

constexpr double kTolerance = 1e-4;  // sums of up to 25 products of values within +-1

struct Case {
  const char* name;
  int batch, channels, height, width;
  int kernel, stride;
  std::array<int, 4> pads;  // top, left, bottom, right; OpenCV's layer takes only even ones
  bool bias, clip;
  bool ours;  // our kernel takes it over
};

cv::Mat Random(const std::vector<int>& shape, int seed) {
  cv::Mat values(shape, CV_32F);
  cv::RNG(static_cast<std::uint64_t>(seed)).fill(values, cv::RNG::UNIFORM, -1.0, 1.0);
  return values;
}

// One depthwise convolution, with a ReLU6 after it when asked, read while our kernel is in use or not.
cv::Mat Convolve(const Case& c, const cv::Mat& input, bool fast) {
  if (fast) pose::UseFastDepthwiseConvolution();
  else pose::UseOpenCvDepthwiseConvolution();
  cv::dnn::LayerParams conv;
  conv.set("kernel_size", c.kernel);
  conv.set("stride", c.stride);
  conv.set("pad", cv::dnn::DictValue::arrayInt(c.pads.data(), 4));
  conv.set("group", c.channels);
  conv.set("num_output", c.channels);
  conv.set("bias_term", c.bias);
  conv.blobs.push_back(Random({c.channels, 1, c.kernel, c.kernel}, 2));
  if (c.bias) conv.blobs.push_back(Random({c.channels}, 3));
  cv::dnn::Net net;
  net.addLayerToPrev("conv", "Convolution", conv);
  if (c.clip) {
    cv::dnn::LayerParams clip;
    clip.set("min_value", 0.0f);
    clip.set("max_value", 0.5f);
    net.addLayerToPrev("clip", "ReLU6", clip);
  }
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setInput(input);
  cv::Mat output = net.forward().clone();
  pose::UseFastDepthwiseConvolution();
  return output;
}

TEST(DepthwiseConvolution, MatchesOpenCvsOwn) {
  const Case kCases[] = {
      {"5x5, stride 1, bias, clipped", 1, 24, 16, 16, 5, 1, {2, 2, 2, 2}, true, true, true},
      {"5x5, stride 2, even sides, as the networks' first", 1, 16, 64, 64, 5, 2, {2, 2, 2, 2}, true, true, true},
      {"5x5, stride 2, odd sides", 1, 5, 9, 7, 5, 2, {2, 2, 2, 2}, true, false, true},
      {"5x5, no bias, odd sides", 1, 3, 7, 5, 5, 1, {2, 2, 2, 2}, false, false, true},
      {"5x5 on a one-pixel plane", 1, 4, 1, 1, 5, 1, {2, 2, 2, 2}, true, true, true},
      {"3x3, stride 1, two pictures", 2, 6, 8, 8, 3, 1, {1, 1, 1, 1}, true, true, true},
      {"3x3, stride 2", 1, 12, 8, 7, 3, 2, {1, 1, 1, 1}, true, true, true},
      {"3x3 without padding", 1, 4, 6, 5, 3, 1, {0, 0, 0, 0}, false, false, true},
      {"7x7 stays OpenCV's", 1, 8, 8, 8, 7, 1, {3, 3, 3, 3}, true, false, false},
      {"padding of a whole kernel stays OpenCV's", 1, 8, 8, 8, 3, 1, {3, 3, 3, 3}, true, false, false},
      {"stride 3 stays OpenCV's", 1, 8, 9, 9, 5, 3, {2, 2, 2, 2}, true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const cv::Mat input = Random({c.batch, c.channels, c.height, c.width}, 1);
    const cv::Mat expected = Convolve(c, input, false);
    const int before = pose::FastDepthwiseLayerCount();
    const cv::Mat actual = Convolve(c, input, true);
    EXPECT_EQ(pose::FastDepthwiseLayerCount() > before, c.ours);
    ASSERT_EQ(actual.size, expected.size);
    EXPECT_LE(cv::norm(actual, expected, cv::NORM_INF), kTolerance);
  }
}

}  // namespace
