#pragma once
// Runs one converted pose network on either of two back ends: XNNPACK, the fast path, or
// OpenCV's DNN module with our depthwise kernel, where XNNPACK is not built in, the CPU lacks
// AVX2 and FMA, the environment asks for OpenCV, or XNNPACK cannot build the network's graph.
// The choice is made at load time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace pose {

enum class NetworkBackend { Xnnpack, OpenCv };

// "XNNPACK" or "OpenCV DNN".
const char* BackendName(NetworkBackend backend);

// What the fast path needs: XNNPACK in this build, a CPU it runs on, and no one asking for
// OpenCV instead (SORVELIN_POSE_BACKEND=opencv in the environment, for comparisons).
struct FastPathSupport {
  bool built = false;
  bool cpu = false;
  bool wanted = true;
  std::string why;  // why not, when any is missing
};

// The fast path's support in this build on this CPU, in this process's environment.
FastPathSupport FastPathHere();

// XNNPACK when the fast path is supported and wanted, OpenCV otherwise.
NetworkBackend ChooseBackend(const FastPathSupport& support);

class NetworkRunner {
 public:
  virtual ~NetworkRunner() = default;

  virtual NetworkBackend Backend() const = 0;

  // Runs the network on an 8-bit BGR picture of the network's input size, taken as RGB and
  // scaled to value * scale - offset. The outputs in the order the load named them; nullptr
  // when the run fails.
  virtual const std::vector<cv::Mat>* Run(const cv::Mat& bgr, float scale, float offset) = 0;

  // The same on an NCHW RGB float blob (batch 1) already in the network's range.
  virtual const std::vector<cv::Mat>* RunBlob(const cv::Mat& blob) = 0;
};

// Loads an ONNX network (the file's bytes; name says which file in messages) of a square RGB
// input of inputSize pixels for the back end asked, checking that it gives the outputs named.
// XNNPACK falls back to OpenCV when it cannot take the network (fallbackReason then says why).
// nullptr and error when neither can.
std::unique_ptr<NetworkRunner> LoadNetworkRunner(std::string_view onnx, const std::string& name,
                                                 int inputSize,
                                                 const std::vector<std::string>& outputs,
                                                 NetworkBackend backend, std::string& error,
                                                 std::string* fallbackReason = nullptr);

}  // namespace pose
