/*
 * Cuts a rotated region out of a picture, runs the landmark network on it and converts the raw
 * numbers into picture and world coordinates. Run does the cropping and decoding around RunBlob,
 * which only feeds the network and names its outputs. The crop, blob and output buffers are
 * members reused from call to call, so one object must not run on two threads at once.
 */
#include "pose/LandmarkNetwork.h"

#include <cmath>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "pose/PoseGeometry.h"

namespace pose {

namespace {

const std::vector<std::string> kOutputNames = {"landmarks", "pose_flag", "world"};

float Sigmoid(float logit) { return 1.0f / (1.0f + std::exp(-logit)); }

}  // namespace

LandmarkNetwork::LandmarkNetwork(cv::dnn::Net net) : net_(std::move(net)) {}

RawLandmarkOutputs LandmarkNetwork::RunBlob(const cv::Mat& blob) {
  net_.setInput(blob);
  // The outputs come back in the order of kOutputNames, which the indices below depend on.
  net_.forward(outputs_, kOutputNames);
  return {outputs_[0], outputs_[1], outputs_[2]};
}

LandmarkResult LandmarkNetwork::Run(const cv::Mat& bgr, const Region& region) {
  // Outside the picture the crop repeats its edge pixels, as the network was trained.
  cv::warpAffine(bgr, crop_, CropSamplingMatrix(region, kInputSize), {kInputSize, kInputSize},
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  cv::dnn::blobFromImage(crop_, input_, 1.0 / 255.0, {}, cv::Scalar(), true, false, CV_32F);
  const RawLandmarkOutputs raw = RunBlob(input_);

  LandmarkResult result;
  result.poseFlag = raw.poseFlag.ptr<float>()[0];
  const float* values = raw.landmarks.ptr<float>();
  constexpr auto size = static_cast<float>(kInputSize);
  for (int i = 0; i < kNetworkLandmarkCount; ++i) {
    const float* v = values + 5 * i;
    const cv::Point2f p = CropToPicture(region, size, {v[0], v[1]});
    // Depth is scaled like x: a raw 64 in a region 512 pixels wide becomes 64 / 256 * 512 = 128.
    result.landmarks[i] = {p.x, p.y, v[2] / size * region.width, Sigmoid(v[3]), Sigmoid(v[4])};
  }
  const float* world = raw.world.ptr<float>();
  for (int i = 0; i < kLandmarkCount; ++i) {
    result.world[i] = RotateWorld(region, {world[3 * i], world[3 * i + 1], world[3 * i + 2]});
  }
  return result;
}

}  // namespace pose
