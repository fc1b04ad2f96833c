/*
 * Reduces a skeleton to one number, the worst angle off the pose, and lets PoseHold turn the run
 * of these numbers into held or not held. An unseen joint gives infinity, which exceeds any finite
 * tolerance and so counts as astray.
 */
#include "camera/PsiPose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace camera {
namespace {

using body::Joint;
using Vec3 = Eigen::Vector3d;

double AngleDegrees(Vec3 a, Vec3 b) {
  const double lengths = a.norm() * b.norm();
  // A segment without length has no direction and counts as the worst case. The clamp below keeps
  // rounding just past 1 from making acos return NaN.
  if (!(lengths > 0.0)) return 180.0;
  return std::acos(std::clamp(a.dot(b) / lengths, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Vec3 Column(const Eigen::Matrix3d& m, int column) { return m.col(column); }

}  // namespace

double PsiPoseDeviation(const SolvedBody& body) {
  constexpr double kUnseen = std::numeric_limits<double>::infinity();
  for (Joint joint : {Joint::Torso, Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand,
                          Joint::RightShoulder, Joint::RightElbow, Joint::RightHand}) {
    // Written as a negated comparison so that a NaN confidence also counts as unseen.
    if (!(body.positionConfidence[static_cast<int>(joint)] >= kSeenVisibility)) return kUnseen;
  }
  if (!(body.orientationConfidence[static_cast<int>(Joint::Torso)] >= kSeenVisibility)) return kUnseen;
  const nimodule::BodyPose& pose = body.pose;
  // The torso's first axis points to the person's left and its second up; the right arm's outward
  // is the first axis negated.
  const Vec3 left = Column(pose[Joint::Torso].orientation, 0);
  const Vec3 up = Column(pose[Joint::Torso].orientation, 1);
  struct Arm {
    Joint shoulder, elbow, hand;
    double outward;
  };
  double deviation = 0.0;
  for (const Arm& arm : {Arm{Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, 1.0},
                         Arm{Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, -1.0}}) {
    const Vec3 upper = pose[arm.elbow].position - pose[arm.shoulder].position;
    const Vec3 forearm = pose[arm.hand].position - pose[arm.elbow].position;
    deviation = std::max({deviation, AngleDegrees(upper, left * arm.outward), AngleDegrees(forearm, up)});
  }
  return deviation;
}

bool IsInPsiPose(const SolvedBody& body, double toleranceDegrees) {
  return PsiPoseDeviation(body) <= toleranceDegrees;
}

void PoseHold::Update(double deviation, double seconds) {
  // Frame times are sums of periods: a hold or a gap of exactly the length counts.
  constexpr double kSlack = 1e-9;
  // With a tolerance of 20 degrees the pose is taken up to 20 and, once held, kept up to 35.
  const double tolerance = held_ ? toleranceDegrees_ + kPoseLeaveMarginDegrees : toleranceDegrees_;
  if (deviation <= tolerance) {
    astray_ = false;
    if (!inPose_) {
      inPose_ = true;
      inSince_ = seconds;
    }
  } else if (!astray_) {
    astray_ = true;
    astraySince_ = seconds;
  }
  // A gap this long also clears inPose_, so the hold starts from zero. A shorter one leaves
  // inSince_ alone: taken up at 0 s and astray from 0.5 to 0.6 s, a one-second hold is still
  // complete at 1 s.
  if (astray_ && seconds - astraySince_ + kSlack >= kPoseGapSeconds) inPose_ = held_ = false;
  if (inPose_ && !astray_ && seconds - inSince_ + kSlack >= holdSeconds_) held_ = true;
}

}  // namespace camera
