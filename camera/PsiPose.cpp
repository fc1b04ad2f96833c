#include "camera/PsiPose.h"

#include <algorithm>
#include <cmath>

namespace camera {
namespace {

using replay::BodyJoint;
using replay::Vec3;

double AngleDegrees(Vec3 a, Vec3 b) {
  const double lengths = replay::Length(a) * replay::Length(b);
  if (!(lengths > 0.0)) return 180.0;
  return std::acos(std::clamp(replay::Dot(a, b) / lengths, -1.0, 1.0)) * 180.0 / replay::kPi;
}

Vec3 Column(const replay::Mat3& m, int column) { return {m.m[0][column], m.m[1][column], m.m[2][column]}; }

}  // namespace

bool IsInPsiPose(const SolvedBody& body, double toleranceDegrees) {
  for (BodyJoint joint : {BodyJoint::Torso, BodyJoint::LeftShoulder, BodyJoint::LeftElbow, BodyJoint::LeftHand,
                          BodyJoint::RightShoulder, BodyJoint::RightElbow, BodyJoint::RightHand}) {
    if (!(body.positionConfidence[static_cast<int>(joint)] >= kSeenVisibility)) return false;
  }
  if (!(body.orientationConfidence[static_cast<int>(BodyJoint::Torso)] >= kSeenVisibility)) return false;
  const replay::BodyPose& pose = body.pose;
  const Vec3 left = Column(pose[BodyJoint::Torso].orientation, 0);
  const Vec3 up = Column(pose[BodyJoint::Torso].orientation, 1);
  struct Arm {
    BodyJoint shoulder, elbow, hand;
    double outward;
  };
  for (const Arm& arm : {Arm{BodyJoint::LeftShoulder, BodyJoint::LeftElbow, BodyJoint::LeftHand, 1.0},
                         Arm{BodyJoint::RightShoulder, BodyJoint::RightElbow, BodyJoint::RightHand, -1.0}}) {
    const Vec3 upper = pose[arm.elbow].position - pose[arm.shoulder].position;
    const Vec3 forearm = pose[arm.hand].position - pose[arm.elbow].position;
    if (AngleDegrees(upper, left * arm.outward) > toleranceDegrees) return false;
    if (AngleDegrees(forearm, up) > toleranceDegrees) return false;
  }
  return true;
}

void PoseHold::Update(bool inPose, double seconds) {
  if (inPose != inPose_) {
    inPose_ = inPose;
    changedAt_ = seconds;
  }
  // Frame times are sums of periods: a hold of exactly the length counts.
  const double lasted = seconds - changedAt_ + 1e-9;
  if (inPose_ && lasted >= holdSeconds_) held_ = true;
  if (!inPose_ && lasted >= kPoseGapSeconds) held_ = false;
}

}  // namespace camera
