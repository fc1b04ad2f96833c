#pragma once
// The calibration pose "Psi" seen in a skeleton: a person facing the camera with both upper arms
// out to the sides and both forearms up. It is judged on what the picture shows, where the
// network is right within a few degrees, not on its guess of depth, which tilts upright forearms
// by 20-40 degrees: each segment's direction in the picture, against the torso's frame there
// (the shoulders' line and square to it), so that a tilted camera or a leaning person still
// counts. Depth enters only as foreshortening: a segment pointing at the camera looks short.
#include "camera/SkeletonSolver.h"

namespace camera {

// The largest angle, in degrees, by which an arm segment is off the pose in the picture;
// kPsiTowardCameraDegrees for a segment shorter there than kPsiLeastSegment torso heights;
// infinity when any joint the pose needs is unseen.
double PsiPoseDeviation(const SolvedBody& body);

// A segment this short in the picture, in heights of the torso (neck to hips) there, points at
// the camera: arm segments in the plane measure 0.3 to 0.45 torso heights on the figures we
// draw, so this is some 65 degrees or more out of the picture's plane.
constexpr double kPsiLeastSegment = 0.15;
// What such a segment counts as: beyond any tolerance.
constexpr double kPsiTowardCameraDegrees = 90.0;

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
