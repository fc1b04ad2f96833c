#pragma once
// The fixed inputs of the golden outputs, made by the same integer formulas as golden/goldens.js
// (exact in float on both sides), and a reader of the golden files.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace pose_test {

// An NCHW RGB blob of size x size, values low..high, drawn by pattern kind 0, 1 or 2.
cv::Mat GoldenInput(int kind, int size, float low, float high);

// The numbers that follow each occurrence of "key": in a golden file, in order (one number, or
// the numbers of an array), as the file at path holds them.
std::vector<std::vector<double>> GoldenValues(const std::string& path, const std::string& key);

}  // namespace pose_test
