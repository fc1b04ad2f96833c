#pragma once
// The calibration pose "Psi" seen in a skeleton: both upper arms out to the sides and both
// forearms up, each within a tolerance, measured in the torso's own frame so that a tilted
// camera or a leaning person still counts.
#include "camera/SkeletonSolver.h"

namespace camera {

// False when any joint the pose needs is unseen.
bool IsInPsiPose(const SolvedBody& body, double toleranceDegrees);

// Whether a pose has been held long enough: a pose is taken once it has lasted holdSeconds,
// and left once it has been gone for a short while, so that one doubtful picture does not end
// it.
class PoseHold {
 public:
  explicit PoseHold(double holdSeconds) : holdSeconds_(holdSeconds) {}

  void Update(bool inPose, double seconds);
  bool IsHeld() const { return held_; }
  void Reset() { *this = PoseHold(holdSeconds_); }

 private:
  double holdSeconds_;
  bool held_ = false;
  bool inPose_ = false;
  double changedAt_ = 0.0;  // when inPose_ last changed
};

// A gap in the pose shorter than this is ignored.
constexpr double kPoseGapSeconds = 0.15;

}  // namespace camera
