#include "camera/PsiPose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace camera {
namespace {

using body::Joint;
using Vec2 = Eigen::Vector2d;

double AngleDegrees(Vec2 a, Vec2 b) {
  const double lengths = a.norm() * b.norm();
  if (!(lengths > 0.0)) return 180.0;
  return std::acos(std::clamp(a.dot(b) / lengths, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// The joint in the picture's plane: its position across the camera's axis. Each joint lies on
// its pixel's ray, so this follows the picture, and the network's error in depth moves it only
// by that error times the ray's slope; unlike the picture itself it does not show a segment
// toward the camera longer than it is for being off the camera's axis.
Vec2 InPicture(const nimodule::BodyPose& pose, Joint joint) { return pose[joint].position.head<2>(); }

bool Seen(const SolvedBody& body, Joint joint) {
  return body.positionConfidence[body::IndexOf(joint)] >= kSeenVisibility;
}

}  // namespace

double PsiPoseDeviation(const SolvedBody& body) {
  constexpr double kUnseen = std::numeric_limits<double>::infinity();
  for (Joint joint : {Joint::Neck, Joint::Torso, Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand,
                      Joint::RightShoulder, Joint::RightElbow, Joint::RightHand}) {
    if (!Seen(body, joint)) return kUnseen;
  }
  const nimodule::BodyPose& pose = body.pose;
  // The torso's frame as the picture shows it: left along the shoulders' line, up square to it
  // on the neck's side; the torso's height (neck to the hips) gives the body's size there.
  const Vec2 shoulders = InPicture(pose, Joint::LeftShoulder) - InPicture(pose, Joint::RightShoulder);
  const Vec2 spine = InPicture(pose, Joint::Neck) - InPicture(pose, Joint::Torso);
  const double torsoHeight = 2.0 * spine.norm();
  if (!(shoulders.norm() > 0.0) || !(torsoHeight > 0.0)) return kUnseen;
  const Vec2 left = shoulders.normalized();
  Vec2 up(-left.y(), left.x());
  if (up.dot(spine) < 0.0) up = -up;

  // A segment toward the camera looks short whatever its direction in the picture.
  auto offPose = [&](Joint from, Joint to, Vec2 direction) {
    const Vec2 segment = InPicture(pose, to) - InPicture(pose, from);
    if (!(segment.norm() >= kPsiLeastSegment * torsoHeight)) return kPsiTowardCameraDegrees;
    return AngleDegrees(segment, direction);
  };
  struct Arm {
    Joint shoulder, elbow, hand;
    double outward;
  };
  double deviation = 0.0;
  for (const Arm& arm : {Arm{Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, 1.0},
                         Arm{Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, -1.0}}) {
    deviation = std::max({deviation, offPose(arm.shoulder, arm.elbow, left * arm.outward),
                          offPose(arm.elbow, arm.hand, up)});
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
