#pragma once
// The calibration pose "Psi" seen in a skeleton: both upper arms out to the sides and both
// forearms up, each within a tolerance, measured in the torso's own frame so that a tilted
// camera or a leaning person still counts.
#include "camera/SkeletonSolver.h"

namespace camera {

// The largest angle, in degrees, by which an arm segment is off the pose; infinity when any
// joint the pose needs is unseen.
double PsiPoseDeviation(const SolvedBody& body);

// False when any joint the pose needs is unseen.
bool IsInPsiPose(const SolvedBody& body, double toleranceDegrees);

// Whether the pose is held, from each picture's deviation: it is taken once it has stayed within
// the tolerance for holdSeconds, and left once it has been beyond a wider tolerance for
// kPoseGapSeconds. The network's arm landmarks, in depth above all, wander by several degrees
// from picture to picture and settle slowly, so a pose taken near the edge of the tolerance
// would otherwise be left again at once; a picture or two astray does not end the pose nor
// restart its hold, however many pictures a second come.
class PoseHold {
 public:
  PoseHold(double holdSeconds, double toleranceDegrees)
      : holdSeconds_(holdSeconds), toleranceDegrees_(toleranceDegrees) {}

  // deviation: PsiPoseDeviation of the picture taken at seconds.
  void Update(double deviation, double seconds);
  bool IsHeld() const { return held_; }
  void Reset() { *this = PoseHold(holdSeconds_, toleranceDegrees_); }

 private:
  double holdSeconds_;
  double toleranceDegrees_;
  bool held_ = false;
  bool inPose_ = false;     // within the tolerance that applies, or astray for less than the gap
  double inSince_ = 0.0;    // when the pose was taken up
  bool astray_ = false;     // the newest pictures are beyond the tolerance that applies
  double astraySince_ = 0.0;
};

// A gap in the pose shorter than this is ignored.
constexpr double kPoseGapSeconds = 0.15;
// A held pose is left only this far beyond the tolerance.
constexpr double kPoseLeaveMarginDegrees = 15.0;

}  // namespace camera
