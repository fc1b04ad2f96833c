#pragma once
// What the camera module sees in a picture: the pose pipeline's landmarks solved into a
// skeleton through the camera's pinhole, whose focal length follows from the field of view
// setting and the picture's width.
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "camera/Settings.h"
#include "camera/SkeletonSolver.h"
#include "pose/PosePipeline.h"

namespace camera {

class PoseObserver {
 public:
  // Loads the networks the settings choose from weightsFolder; nullptr with a message naming the
  // missing file otherwise.
  static std::unique_ptr<PoseObserver> Create(const CameraSettings& settings, const std::string& weightsFolder,
                                              std::string& error);

  // The body in the picture, the next of a sequence taken at seconds; empty when nobody is seen.
  std::optional<SolvedBody> Observe(const cv::Mat& picture, double seconds);

 private:
  PoseObserver(std::unique_ptr<pose::PosePipeline> pipeline, double fieldOfViewDegrees)
      : pipeline_(std::move(pipeline)), fieldOfViewDegrees_(fieldOfViewDegrees) {}

  std::unique_ptr<pose::PosePipeline> pipeline_;
  double fieldOfViewDegrees_;
};

}  // namespace camera
