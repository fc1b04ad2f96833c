#pragma once
// OpenCV 4.6's DNN module has a fast path for 3x3 depthwise convolutions only; its 5x5 ones run
// at about a fifth of that speed and take some 40% of the landmark network's time. This
// replaces them with a kernel of our own, leaving every other convolution to OpenCV.
#include <opencv2/dnn.hpp>

namespace pose {

// Makes networks read after this call run 5x5 depthwise convolutions (stride 1 or 2, padding
// 2, no dilation) on our kernel, with a following ReLU6 or Clip folded in; any other
// convolution is OpenCV's own. Process-wide and idempotent; networks read before are unchanged.
void UseFastDepthwiseConvolution();

// Undoes UseFastDepthwiseConvolution for networks read after this call (for comparisons).
void UseOpenCvDepthwiseConvolution();

// How many convolutions our kernel has taken over since the process started.
int FastDepthwiseLayerCount();

// Reads an ONNX network with the fast depthwise convolution (cv::dnn::readNetFromONNX's
// exceptions pass through).
cv::dnn::Net ReadPoseNetwork(const std::string& onnxFile);

}  // namespace pose
