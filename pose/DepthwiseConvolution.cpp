#include "pose/DepthwiseConvolution.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn/all_layers.hpp>

namespace pose {

namespace {

constexpr int kKernel = 5;
constexpr int kPad = 2;

std::atomic<int> fastLayers{0};
std::mutex registration;
bool registered = false;  // guarded by registration

// One channel: the zero-padded input plane, its weights, and where the output goes.
struct Plane {
  const float* padded;
  int paddedWidth;
  const float* weights;  // 5 x 5
  float bias;
  float low, high;  // the folded activation's bounds
  float* out;
  int outHeight, outWidth;
};

// Each output takes its 25 taps in one unrolled sum, and the compiler vectorises across a row
// of outputs: the sums stay in registers and every input row is read straight from the cache.
template <int Stride>
inline __attribute__((always_inline)) void ConvolveBody(const Plane& p) {
  for (int y = 0; y < p.outHeight; ++y) {
    const float* top = p.padded + y * Stride * p.paddedWidth;
    float* out = p.out + y * p.outWidth;
    for (int x = 0; x < p.outWidth; ++x) {
      float sum = p.bias;
      for (int ky = 0; ky < kKernel; ++ky) {
        const float* in = top + ky * p.paddedWidth + x * Stride;
        for (int kx = 0; kx < kKernel; ++kx) sum += p.weights[ky * kKernel + kx] * in[kx];
      }
      out[x] = std::min(std::max(sum, p.low), p.high);
    }
  }
}

template <int Stride>
__attribute__((target("avx2,fma"))) void ConvolveAvx2(const Plane& p) {
  ConvolveBody<Stride>(p);
}

template <int Stride>
void ConvolvePortable(const Plane& p) {
  ConvolveBody<Stride>(p);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

void Convolve(const Plane& p, int stride) {
  const bool avx2 = HasAvx2();
  if (stride == 1) (avx2 ? ConvolveAvx2<1> : ConvolvePortable<1>)(p);
  else (avx2 ? ConvolveAvx2<2> : ConvolvePortable<2>)(p);
}

int OutputSide(int inputSide, int stride) { return (inputSide + 2 * kPad - kKernel) / stride + 1; }

class Depthwise5x5Layer : public cv::dnn::Layer {
 public:
  Depthwise5x5Layer(const cv::dnn::LayerParams& params, int stride) : Layer(params), stride_(stride) {
    const int channels = params.blobs[0].size[0];
    weights_ = params.blobs[0].reshape(1, channels).clone();
    bias_ = params.blobs.size() > 1 ? params.blobs[1].reshape(1, 1).clone() : cv::Mat::zeros(1, channels, CV_32F);
    ++fastLayers;
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>&) const override {
    const cv::dnn::MatShape& in = inputs.at(0);
    CV_Assert(in.size() == 4 && in[1] == weights_.rows);
    outputs.assign(1, {in[0], in[1], OutputSide(in[2], stride_), OutputSide(in[3], stride_)});
    return false;
  }

  bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
    const cv::Ptr<cv::dnn::ReLU6Layer> clip = layer.dynamicCast<cv::dnn::ReLU6Layer>();
    if (clip.empty() || activated_) return false;
    low_ = clip->minValue;
    high_ = clip->maxValue;
    activated_ = true;
    return true;
  }

  void forward(cv::InputArrayOfArrays inputArrays, cv::OutputArrayOfArrays outputArrays,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputArrays.getMatVector(inputs);
    outputArrays.getMatVector(outputs);
    const cv::Mat& input = inputs.at(0);
    cv::Mat& output = outputs.at(0);
    CV_Assert(input.type() == CV_32F && output.type() == CV_32F && input.isContinuous() && output.isContinuous());
    const int batch = input.size[0], channels = input.size[1], height = input.size[2], width = input.size[3];
    const int outHeight = output.size[2], outWidth = output.size[3];
    const int planes = batch * channels;
    cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
      const int paddedWidth = width + 2 * kPad;
      std::vector<float> padded(static_cast<std::size_t>((height + 2 * kPad) * paddedWidth), 0.0f);
      for (int plane = range.start; plane < range.end; ++plane) {
        const int channel = plane % channels;
        const float* source = input.ptr<float>() + static_cast<std::size_t>(plane) * height * width;
        for (int y = 0; y < height; ++y) {
          std::copy_n(source + y * width, width, padded.data() + (y + kPad) * paddedWidth + kPad);
        }
        const Plane p{padded.data(), paddedWidth, weights_.ptr<float>(channel), bias_.ptr<float>()[channel], low_, high_,
                      output.ptr<float>() + static_cast<std::size_t>(plane) * outHeight * outWidth, outHeight, outWidth};
        Convolve(p, stride_);
      }
    }, std::max(1, planes / 16));
  }

 private:
  int stride_;
  cv::Mat weights_;  // channels x 25
  cv::Mat bias_;     // 1 x channels
  bool activated_ = false;
  float low_ = -std::numeric_limits<float>::infinity();
  float high_ = std::numeric_limits<float>::infinity();
};

bool Is(const std::vector<std::size_t>& values, std::size_t a, std::size_t b) {
  return values.size() == 2 && values[0] == a && values[1] == b;
}

// The stride when OpenCV's reading of params is a convolution our kernel computes, else 0.
int FastStride(const cv::dnn::LayerParams& params, const cv::dnn::BaseConvolutionLayer& conv) {
  if (params.blobs.empty() || params.blobs.size() > 2) return 0;
  const cv::Mat& weights = params.blobs[0];
  const int channels = conv.numOutput;
  if (weights.dims != 4 || weights.type() != CV_32F || !weights.isContinuous() || weights.size[0] != channels ||
      weights.size[1] != 1 || weights.size[2] != kKernel || weights.size[3] != kKernel) {
    return 0;
  }
  if (params.get<int>("group", 1) != channels) return 0;
  if (params.blobs.size() == 2 && (params.blobs[1].total() != static_cast<std::size_t>(channels) ||
                                   params.blobs[1].type() != CV_32F || !params.blobs[1].isContinuous())) {
    return 0;
  }
  if (!conv.padMode.empty() || !Is(conv.kernel_size, kKernel, kKernel) || !Is(conv.dilations, 1, 1) ||
      !Is(conv.pads_begin, kPad, kPad) || !Is(conv.pads_end, kPad, kPad)) {
    return 0;
  }
  if (Is(conv.strides, 1, 1)) return 1;
  if (Is(conv.strides, 2, 2)) return 2;
  return 0;
}

cv::Ptr<cv::dnn::Layer> CreateConvolution(cv::dnn::LayerParams& params) {
  cv::Ptr<cv::dnn::BaseConvolutionLayer> conv = cv::dnn::ConvolutionLayer::create(params);
  const int stride = FastStride(params, *conv);
  if (stride == 0) return conv;
  return cv::makePtr<Depthwise5x5Layer>(params, stride);
}

}  // namespace

void UseFastDepthwiseConvolution() {
  std::lock_guard<std::mutex> lock(registration);
  if (registered) return;
  cv::dnn::LayerFactory::registerLayer("Convolution", CreateConvolution);
  registered = true;
}

void UseOpenCvDepthwiseConvolution() {
  std::lock_guard<std::mutex> lock(registration);
  if (!registered) return;
  cv::dnn::LayerFactory::unregisterLayer("Convolution");
  registered = false;
}

int FastDepthwiseLayerCount() { return fastLayers.load(); }

cv::dnn::Net ReadPoseNetwork(const std::string& onnxFile) {
  UseFastDepthwiseConvolution();
  return cv::dnn::readNetFromONNX(onnxFile);
}

}  // namespace pose
