#pragma once
// The BlazePose landmark network on one region of a picture: the rotated square crop, the
// network, its 39 landmarks mapped back to the picture and its world landmarks turned upright.
#include <array>
#include <memory>

#include <opencv2/core/mat.hpp>
#include "pose/NetworkRunner.h"
#include "pose/PoseFrame.h"

namespace pose {

// The network's landmarks past the body's 33: the hips' midpoint and the point that gives the
// body's extent and direction, from which the next frame's region is built.
constexpr int kAlignmentCenter = 33;
constexpr int kAlignmentScale = 34;
constexpr int kNetworkLandmarkCount = 39;

// What the network gives for one crop, in picture pixels and metres.
struct LandmarkResult {
  float poseFlag = 0.0f;
  std::array<ImageLandmark, kNetworkLandmarkCount> landmarks{};
  std::array<WorldLandmark, kLandmarkCount> world{};
};

// The network's raw outputs for an input blob: 39 x 5 landmark values in crop pixels and logits,
// the pose flag, 39 x 3 world values; all empty when the run failed.
struct RawLandmarkOutputs {
  cv::Mat landmarks, poseFlag, world;
};

class LandmarkNetwork {
 public:
  static constexpr int kInputSize = 256;

  // The outputs a landmark network's runner is loaded for.
  static const std::vector<std::string>& OutputNames();

  explicit LandmarkNetwork(std::unique_ptr<NetworkRunner> runner);

  NetworkBackend Backend() const;

  // Runs the network on an NCHW RGB blob in 0..1 of the input size.
  RawLandmarkOutputs RunBlob(const cv::Mat& blob);

  // Runs the network on region of an 8-bit BGR picture; a run that fails finds nobody (pose
  // flag 0).
  LandmarkResult Run(const cv::Mat& bgr, const Region& region);

 private:
  std::unique_ptr<NetworkRunner> runner_;
  cv::Mat crop_;
};

}  // namespace pose
