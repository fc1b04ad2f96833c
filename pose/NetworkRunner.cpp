/*
 * Loads a pose network for one of two back ends and runs it behind a common interface.
 * FastPathHere gathers what speaks for or against XNNPACK, ChooseBackend turns that into a choice,
 * and LoadNetworkRunner builds the runner, moving on to OpenCV when the XNNPACK load fails. Both
 * runners take BGR pictures and swap them to RGB, but OpenCV is fed separate colour planes and
 * XNNPACK interleaved pixels.
 */
#include "pose/NetworkRunner.h"

#include <algorithm>
#include <cstdlib>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "pose/DepthwiseConvolution.h"
#include "pose/OnnxGraph.h"
#if SORVELIN_HAVE_XNNPACK
#include "pose/XnnpackNetwork.h"
#endif

namespace pose {

namespace {

class OpenCvRunner : public NetworkRunner {
 public:
  OpenCvRunner(cv::dnn::Net net, std::vector<std::string> outputs)
      : net_(std::move(net)), names_(std::move(outputs)) {}

  NetworkBackend Backend() const override { return NetworkBackend::OpenCv; }

  const std::vector<cv::Mat>* Run(const cv::Mat& bgr, float scale, float offset) override {
    // blobFromImage subtracts the mean before it scales, so the offset is divided by scale first:
    // with scale 1/127.5 and offset 1 the mean is 127.5, and a value of 255 becomes 1. scale must
    // not be 0. The empty size keeps the picture's own size.
    cv::dnn::blobFromImage(bgr, blob_, scale, {}, cv::Scalar::all(offset / scale), true, false, CV_32F);
    return RunBlob(blob_);
  }

  const std::vector<cv::Mat>* RunBlob(const cv::Mat& blob) override {
    net_.setInput(blob);
    net_.forward(outputs_, names_);
    // The vector belongs to the runner and the next run writes to it again, so results needed for
    // longer must be cloned.
    return &outputs_;
  }

 private:
  cv::dnn::Net net_;
  std::vector<std::string> names_;
  cv::Mat blob_;
  std::vector<cv::Mat> outputs_;
};

std::unique_ptr<NetworkRunner> LoadOpenCv(std::string_view onnx, const std::string& name,
                                          const std::vector<std::string>& outputs, std::string& error) {
  cv::dnn::Net net;
  try {
    UseFastDepthwiseConvolution();
    net = cv::dnn::readNetFromONNX(onnx.data(), onnx.size());
  } catch (const cv::Exception& exception) {
    error = name + " is not a readable network (" + exception.err + ")";
    return nullptr;
  }
  const std::vector<std::string> names = net.getUnconnectedOutLayersNames();
  // Checked at load time, so that a wrong network is named here instead of failing in its first
  // forward call.
  for (const std::string& output : outputs) {
    if (std::find(names.begin(), names.end(), output) == names.end()) {
      error = name + " is not the pose network (no output \"" + output + "\")";
      return nullptr;
    }
  }
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return std::make_unique<OpenCvRunner>(std::move(net), outputs);
}

#if SORVELIN_HAVE_XNNPACK
class XnnpackRunner : public NetworkRunner {
 public:
  XnnpackRunner(std::unique_ptr<XnnpackNetwork> network, int inputSize)
      : network_(std::move(network)), size_(inputSize) {}

  NetworkBackend Backend() const override { return NetworkBackend::Xnnpack; }

  const std::vector<cv::Mat>* Run(const cv::Mat& bgr, float scale, float offset) override {
    // The buffer behind Input is filled as exactly size_ x size_ pixels of three channels; nothing
    // is resized here.
    if (bgr.rows != size_ || bgr.cols != size_ || bgr.type() != CV_8UC3) return nullptr;
    cv::cvtColor(bgr, rgb_, cv::COLOR_BGR2RGB);
    // input is only a header over the network's own buffer. Its size and type already match the
    // converted picture, so convertTo writes in place; on a mismatch it would allocate new memory
    // and the network would never see the pixels.
    cv::Mat input(size_, size_, CV_32FC3, network_->Input());
    rgb_.convertTo(input, CV_32F, scale, -offset);
    return network_->Run();
  }

  const std::vector<cv::Mat>* RunBlob(const cv::Mat& blob) override {
    if (blob.dims != 4 || blob.size[0] != 1 || blob.size[1] != 3 || blob.size[2] != size_ || blob.size[3] != size_ ||
        blob.type() != CV_32F || !blob.isContinuous()) {
      return nullptr;
    }
    const auto plane = static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_);
    const float* planes = blob.ptr<float>();
    float* input = network_->Input();
    // Turns planes into interleaved pixels: at size 256 a plane has 65536 values, and the green
    // value of pixel 10 moves from index 65546 to 10 * 3 + 1 = 31.
    for (std::size_t i = 0; i < plane; ++i) {
      for (std::size_t c = 0; c < 3; ++c) input[i * 3 + c] = planes[c * plane + i];
    }
    return network_->Run();
  }

 private:
  std::unique_ptr<XnnpackNetwork> network_;
  int size_;
  cv::Mat rgb_;
};

std::unique_ptr<NetworkRunner> LoadXnnpack(std::string_view onnx, const std::string& name, int inputSize,
                                           const std::vector<std::string>& outputs, std::string& error) {
  const std::optional<onnx::Graph> graph = onnx::ReadGraph(onnx, error);
  if (!graph) {
    error = name + ": " + error;
    return nullptr;
  }
  std::unique_ptr<XnnpackNetwork> network = XnnpackNetwork::Create(*graph, inputSize, inputSize, outputs, error);
  if (!network) {
    error = name + ": " + error;
    return nullptr;
  }
  return std::make_unique<XnnpackRunner>(std::move(network), inputSize);
}
#endif

}  // namespace

const char* BackendName(NetworkBackend backend) {
  return backend == NetworkBackend::Xnnpack ? "XNNPACK" : "OpenCV DNN";
}

FastPathSupport FastPathHere() {
  FastPathSupport support;
#if SORVELIN_HAVE_XNNPACK
  support.built = true;
  support.cpu = XnnpackNetwork::Available(support.why);
#else
  support.why = "XNNPACK is not built in";
#endif
  const char* asked = std::getenv("SORVELIN_POSE_BACKEND");
  if (asked && std::string_view(asked) == "opencv") {
    support.wanted = false;
    // A reason found earlier is kept, since it would rule out the fast path even without the
    // variable.
    if (support.why.empty()) support.why = "SORVELIN_POSE_BACKEND=opencv asks for it";
  }
  return support;
}

NetworkBackend ChooseBackend(const FastPathSupport& support) {
  return support.built && support.cpu && support.wanted ? NetworkBackend::Xnnpack : NetworkBackend::OpenCv;
}

std::unique_ptr<NetworkRunner> LoadNetworkRunner(std::string_view onnx, const std::string& name, int inputSize,
                                                 const std::vector<std::string>& outputs, NetworkBackend backend,
                                                 std::string& error, std::string* fallbackReason) {
  if (backend == NetworkBackend::Xnnpack) {
    std::string why;
#if SORVELIN_HAVE_XNNPACK
    std::unique_ptr<NetworkRunner> runner = LoadXnnpack(onnx, name, inputSize, outputs, why);
    if (runner) return runner;
#else
    static_cast<void>(inputSize);
    why = "XNNPACK is not built in";
#endif
    // The failure goes to fallbackReason and not to error, because the load can still succeed with
    // OpenCV below.
    if (fallbackReason) *fallbackReason = why;
  }
  return LoadOpenCv(onnx, name, outputs, error);
}

}  // namespace pose
