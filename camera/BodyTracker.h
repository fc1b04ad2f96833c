#pragma once
// The calibrated user's skeleton. Calibration measures, while the user holds the pose facing the
// camera, each limb segment's length where its pixels' rays meet the body's frontal plane, the
// shoulders' and hips' widths across the picture, and the upright body's up in the camera's axes.
// From then on each picture's skeleton keeps the torso where the fit places it, and places every
// elbow, wrist, knee and ankle on its pixel's ray at its segment's length from the joint before
// it (LimbDepth.h); the labels of left and right follow the user's facing (Facing.h), the bones'
// directions are smoothed (BoneSmoothing.h), and the skeleton is turned about the torso so that
// its up is the room's.
#include <optional>
#include <vector>

#include "camera/BoneSmoothing.h"
#include "camera/Facing.h"
#include "camera/SkeletonSolver.h"

namespace camera {

// The lengths and widths a calibration measures, in millimetres.
struct BodyMeasures {
  double upperArm[2] = {};  // left, right
  double forearm[2] = {};
  double thigh[2] = {};
  double shin[2] = {};
  double shoulderWidth = 0.0;
  double hipWidth = 0.0;
};

class BodyTracker {
 public:
  explicit BodyTracker(const BoneFilterSettings& filter = {}) : smoothing_(filter) {}

  // One picture taken while calibrating; the user faces the camera. A picture that hides a
  // shoulder, hip or limb joint is left out.
  void Measure(const SolvedBody& seen);
  // Ends the calibration with what was measured; false (and not calibrated) with nothing measured.
  bool Calibrate();
  bool IsCalibrated() const { return measures_.has_value(); }
  void Reset();

  // The skeleton of a picture taken at seconds (seen: its solve before calibration).
  SolvedBody Track(const SolvedBody& seen, double seconds);

  const std::optional<BodyMeasures>& Measures() const { return measures_; }
  // The turn from the camera's axes to the room's (its up is +Y), held since calibration.
  const Eigen::Matrix3d& CameraToRoom() const { return cameraToRoom_; }
  const Facing& UserFacing() const { return facing_; }

 private:
  std::vector<BodyMeasures> samples_;
  std::vector<Eigen::Vector3d> ups_;
  std::optional<BodyMeasures> measures_;
  Eigen::Matrix3d cameraToRoom_ = Eigen::Matrix3d::Identity();
  Facing facing_;
  BoneSmoothing smoothing_;
  // The previous picture's bones, in the camera's axes, to follow from one picture to the next.
  std::optional<LandmarkPoints> previous_;
  LandmarkFrame previousFrame_;
  double previousSeconds_ = 0.0;
};

// The camera's tilt and roll from the up direction of a person standing upright, in the camera's
// axes: the turn that lays it on +Y. The identity when that up leans more than a person standing
// upright before a camera would (the person was not upright).
Eigen::Matrix3d LevelFromUp(const Eigen::Vector3d& up);

}  // namespace camera
