/*
 * Takes over OpenCV's "Convolution" layer type, so that small depthwise convolutions run on a
 * hand-written loop and the rest still go to OpenCV. For each such layer the factory function has
 * OpenCV parse the parameters, tests whether the result fits the loop, and returns either OpenCV's
 * layer or a DepthwiseLayer. That layer copies its weights and picks a plane function once; each
 * forward pass then zero-pads one channel plane at a time and hands it to that function. A mutex
 * and a flag keep registering and unregistering paired, while an atomic counter records the layers
 * built.
 */
#include "pose/DepthwiseConvolution.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn/all_layers.hpp>

namespace pose {

namespace {

// Atomic because FastDepthwiseLayerCount reads it without taking the registration lock.
std::atomic<int> fastLayers{0};
std::mutex registration;
bool registered = false;  // guarded by registration

// The convolutions our kernel computes: square kernels of 3 or 5, stride 1 or 2, no dilation,
// zero padding of less than a kernel on each side.
struct Shape {
  int kernel = 0, stride = 0;
  // The sides are kept apart because padding may be uneven, such as 0 before and 1 after.
  int top = 0, left = 0, bottom = 0, right = 0;
};

// One channel: the zero-padded input plane, its weights, and where the output goes.
struct Plane {
  // The pointers are borrowed: padded is a worker's scratch buffer in forward, weights belong to
  // the layer and out lies in the output blob.
  const float* padded;
  int paddedWidth;
  const float* weights;  // kernel x kernel
  float bias;
  float low, high;  // the folded activation's bounds
  float* out;
  int outHeight, outWidth;
};

// Each output takes its taps in one unrolled sum, and the compiler vectorises across a row of
// outputs: the sums stay in registers and every input row is read straight from the cache.
template <int Kernel, int Stride>
inline __attribute__((always_inline)) void ConvolveBody(const Plane& p) {
  for (int y = 0; y < p.outHeight; ++y) {
    // The window's first row in the padded plane: with stride 2, output row 3 reads padded rows 6
    // to 8 for a 3x3 kernel.
    const float* top = p.padded + y * Stride * p.paddedWidth;
    float* out = p.out + y * p.outWidth;
    for (int x = 0; x < p.outWidth; ++x) {
      float sum = p.bias;
      for (int ky = 0; ky < Kernel; ++ky) {
        const float* in = top + ky * p.paddedWidth + x * Stride;
        for (int kx = 0; kx < Kernel; ++kx) sum += p.weights[ky * Kernel + kx] * in[kx];
      }
      // With the default infinite bounds this leaves the sum unchanged, so one loop serves layers
      // with and without a folded activation.
      out[x] = std::min(std::max(sum, p.low), p.high);
    }
  }
}

// The body is forced inline so that it is compiled with this function's AVX2 and FMA instructions.
// It must run only where the CPU has both, which KernelFor checks.
template <int Kernel, int Stride>
__attribute__((target("avx2,fma"))) void ConvolveAvx2(const Plane& p) {
  ConvolveBody<Kernel, Stride>(p);
}

template <int Kernel, int Stride>
void ConvolvePortable(const Plane& p) {
  ConvolveBody<Kernel, Stride>(p);
}

using PlaneKernel = void (*)(const Plane&);

PlaneKernel KernelFor(const Shape& shape) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (shape.kernel == 3) {
    if (shape.stride == 1) return avx2 ? ConvolveAvx2<3, 1> : ConvolvePortable<3, 1>;
    return avx2 ? ConvolveAvx2<3, 2> : ConvolvePortable<3, 2>;
  }
  // Whatever is not 3 is taken as 5, and above whatever is not stride 1 as 2; this relies on
  // FastShape having rejected other shapes.
  if (shape.stride == 1) return avx2 ? ConvolveAvx2<5, 1> : ConvolvePortable<5, 1>;
  return avx2 ? ConvolveAvx2<5, 2> : ConvolvePortable<5, 2>;
}

// Padding is the sum of both sides. For input 64, padding 1, kernel 3 and stride 2 this gives (64
// + 1 - 3) / 2 + 1 = 32, the division dropping the half step. Division truncates toward zero, so
// the padded input must be at least a kernel wide; getMemoryShapes asserts that first.
int OutputSide(int inputSide, int padding, int kernel, int stride) { return (inputSide + padding - kernel) / stride + 1; }

class DepthwiseLayer : public cv::dnn::Layer {
 public:
  DepthwiseLayer(const cv::dnn::LayerParams& params, const Shape& shape)
      : Layer(params), shape_(shape), kernel_(KernelFor(shape)) {
    const int channels = params.blobs[0].size[0];
    // Flattens channels x 1 x k x k to one row per channel, so 32 x 1 x 3 x 3 becomes 32 x 9 and
    // forward finds a channel's weights by row. The clone gives the layer its own continuous copy.
    weights_ = params.blobs[0].reshape(1, channels).clone();
    // A missing bias becomes zeros, which spares forward a special case.
    bias_ = params.blobs.size() > 1 ? params.blobs[1].reshape(1, 1).clone() : cv::Mat::zeros(1, channels, CV_32F);
    ++fastLayers;
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>&) const override {
    const cv::dnn::MatShape& in = inputs.at(0);
    CV_Assert(in.size() == 4 && in[1] == weights_.rows);
    CV_Assert(in[2] + shape_.top + shape_.bottom >= shape_.kernel && in[3] + shape_.left + shape_.right >= shape_.kernel);
    outputs.assign(1, {in[0], in[1], OutputSide(in[2], shape_.top + shape_.bottom, shape_.kernel, shape_.stride),
                       OutputSide(in[3], shape_.left + shape_.right, shape_.kernel, shape_.stride)});
    // False reports that the layer does not work in place.
    return false;
  }

  // Returning true tells OpenCV that this layer now applies the activation itself. Only one clamp
  // fits in low_ and high_, so a second one, or any other kind of activation, is refused and stays
  // a layer of its own.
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
    const int channels = input.size[1], height = input.size[2], width = input.size[3];
    const int outHeight = output.size[2], outWidth = output.size[3];
    // Batch and channels are flattened into one index: with 32 channels, plane 40 is channel 8 of
    // the second picture, and plane % channels finds its weights.
    const int planes = input.size[0] * channels;
    const int paddedWidth = width + shape_.left + shape_.right;
    const int paddedHeight = height + shape_.top + shape_.bottom;
    // Each call of the lambda has its own scratch buffer and writes only its own output planes, so
    // the workers need no lock. The stripe count at the end asks for about 16 planes per stripe,
    // 64 planes making 4, and never less than one stripe.
    cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
      // The borders stay zero; each plane overwrites the same inner pixels.
      std::vector<float> padded(static_cast<std::size_t>(paddedHeight * paddedWidth), 0.0f);
      for (int plane = range.start; plane < range.end; ++plane) {
        const int channel = plane % channels;
        const float* source = input.ptr<float>() + static_cast<std::size_t>(plane) * height * width;
        for (int y = 0; y < height; ++y) {
          std::copy_n(source + y * width, width, padded.data() + (y + shape_.top) * paddedWidth + shape_.left);
        }
        kernel_({padded.data(), paddedWidth, weights_.ptr<float>(channel), bias_.ptr<float>()[channel], low_, high_,
                 output.ptr<float>() + static_cast<std::size_t>(plane) * outHeight * outWidth, outHeight, outWidth});
      }
    }, std::max(1, planes / 16));
  }

 private:
  Shape shape_;
  PlaneKernel kernel_;
  cv::Mat weights_;  // channels x kernel * kernel
  cv::Mat bias_;     // 1 x channels
  bool activated_ = false;
  float low_ = -std::numeric_limits<float>::infinity();
  float high_ = std::numeric_limits<float>::infinity();
};

// OpenCV keeps one value per spatial axis, so asking for exactly two also turns away 1-D and 3-D
// convolutions.
bool Square(const std::vector<std::size_t>& values, std::size_t value) {
  return values.size() == 2 && values[0] == value && values[1] == value;
}

bool PaddingFits(const std::vector<std::size_t>& pads, std::size_t kernel) {
  return pads.size() == 2 && pads[0] < kernel && pads[1] < kernel;
}

// OpenCV's reading of params as a shape our kernel computes; an empty shape (kernel 0) if not.
Shape FastShape(const cv::dnn::LayerParams& params, const cv::dnn::BaseConvolutionLayer& conv) {
  if (params.blobs.empty() || params.blobs.size() > 2) return {};
  const cv::Mat& weights = params.blobs[0];
  const int channels = conv.numOutput;
  // One input channel per filter, together with the group check below, means each output channel
  // reads just its own input channel.
  if (weights.dims != 4 || weights.type() != CV_32F || !weights.isContinuous() || weights.size[0] != channels ||
      weights.size[1] != 1 || weights.size[2] != weights.size[3]) {
    return {};
  }
  const int kernel = weights.size[2];
  if (kernel != 3 && kernel != 5) return {};
  if (params.get<int>("group", 1) != channels) return {};
  if (params.blobs.size() == 2 && (params.blobs[1].total() != static_cast<std::size_t>(channels) ||
                                   params.blobs[1].type() != CV_32F || !params.blobs[1].isContinuous())) {
    return {};
  }
  const auto k = static_cast<std::size_t>(kernel);
  // A named padMode is refused because Shape holds fixed pads taken from pads_begin and pads_end.
  if (!conv.padMode.empty() || !Square(conv.kernel_size, k) || !Square(conv.dilations, 1) ||
      !PaddingFits(conv.pads_begin, k) || !PaddingFits(conv.pads_end, k)) {
    return {};
  }
  // Unequal strides such as 1 x 2 match neither case and give 0, which sends the layer to OpenCV.
  const int stride = Square(conv.strides, 1) ? 1 : Square(conv.strides, 2) ? 2 : 0;
  if (stride == 0) return {};
  return {kernel, stride, static_cast<int>(conv.pads_begin[0]), static_cast<int>(conv.pads_begin[1]),
          static_cast<int>(conv.pads_end[0]), static_cast<int>(conv.pads_end[1])};
}

cv::Ptr<cv::dnn::Layer> CreateConvolution(cv::dnn::LayerParams& params) {
  // OpenCV's layer is always built first: FastShape reads the parsed kernel, strides and pads from
  // it, and it is the fallback when the shape does not fit.
  cv::Ptr<cv::dnn::BaseConvolutionLayer> conv = cv::dnn::ConvolutionLayer::create(params);
  const Shape shape = FastShape(params, *conv);
  if (shape.kernel == 0) return conv;
  return cv::makePtr<DepthwiseLayer>(params, shape);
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

// Counts layers constructed, and does not fall when a network is destroyed or the factory is
// unregistered.
int FastDepthwiseLayerCount() { return fastLayers.load(); }

// The factory stays registered on return, because the layers are made later, on the first run.
// Other networks set up meanwhile therefore get it too.
cv::dnn::Net ReadPoseNetwork(const std::string& onnxFile) {
  UseFastDepthwiseConvolution();
  return cv::dnn::readNetFromONNX(onnxFile);
}

}  // namespace pose
