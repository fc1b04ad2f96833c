#pragma once
// OpenCV 4.6's DNN module runs 5x5 depthwise convolutions on its generic path, at about a
// quarter of the speed of a plain vectorised loop, and they took some 40% of the landmark
// network's time; its 3x3 path is about twice as slow as that loop too. This replaces both with a
// kernel of our own, leaving every other convolution to OpenCV.
#include <string>

#include <opencv2/dnn.hpp>

namespace pose {

// Makes networks set up after this call (OpenCV makes a network's layers on its first run) run
// 3x3 and 5x5 depthwise convolutions (stride 1 or 2, zero padding of less than a kernel, no
// dilation) on our kernel, with a following ReLU6 or Clip folded in; any other convolution is
// OpenCV's own. Process-wide and idempotent.
void UseFastDepthwiseConvolution();

// Undoes UseFastDepthwiseConvolution for networks set up after this call (for comparisons).
void UseOpenCvDepthwiseConvolution();

// How many convolutions our kernel has taken over since the process started.
int FastDepthwiseLayerCount();

// Reads an ONNX network with the fast depthwise convolution (cv::dnn::readNetFromONNX's
// exceptions pass through).
cv::dnn::Net ReadPoseNetwork(const std::string& onnxFile);

}  // namespace pose
