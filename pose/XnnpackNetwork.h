#pragma once
// A pose network on XNNPACK: its graph built at load time from the converted ONNX network (NCHW)
// in XNNPACK's own layout (NHWC, so no transposes), where XNNPACK fuses each ReLU6 into the
// convolution or addition before it. Takes the operations the converter writes (Conv, depthwise
// Conv, Clip, Relu, Add, MaxPool, Resize, Pad, Sigmoid, the depth-to-space and output reshapes,
// Concat of outputs) and refuses anything else by name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "pose/OnnxGraph.h"

namespace pose {

class XnnpackNetwork {
 public:
  // Whether XNNPACK runs here: the CPU has AVX2 and FMA and the library initialises; why not
  // otherwise.
  static bool Available(std::string& why);

  // Builds the network for an input of height x width x 3 (batch 1) and the graph outputs
  // named. nullptr and a message naming the operation or value otherwise.
  static std::unique_ptr<XnnpackNetwork> Create(const onnx::Graph& graph, int inputHeight,
                                                int inputWidth,
                                                const std::vector<std::string>& outputs,
                                                std::string& error);
  ~XnnpackNetwork();
  XnnpackNetwork(const XnnpackNetwork&) = delete;
  XnnpackNetwork& operator=(const XnnpackNetwork&) = delete;

  // The input picture, height x width x 3 floats in a row (HWC), filled before Run.
  float* Input();

  // Runs the network on Input() on as many threads as OpenCV's (cv::getNumThreads, read at
  // each run). The outputs in the order Create was given them, shaped as the graph gives them;
  // nullptr when XNNPACK fails.
  const std::vector<cv::Mat>* Run();

  // The subgraph, its weights and buffers, and the runtime (defined with the builder).
  struct Parts;

 private:
  explicit XnnpackNetwork(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace pose
