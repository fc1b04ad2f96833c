#include "camera/PsiPose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace camera {
namespace {

using body::Joint;
using Vec3 = Eigen::Vector3d;

double AngleDegrees(Vec3 a, Vec3 b) {
  const double lengths = a.norm() * b.norm();
  if (!(lengths > 0.0)) return 180.0;
  return std::acos(std::clamp(a.dot(b) / lengths, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Vec3 Column(const Eigen::Matrix3d& m, int column) { return m.col(column); }

}  // namespace

bool IsInPsiPose(const SolvedBody& body, double toleranceDegrees) {
  for (Joint joint : {Joint::Torso, Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand,
                          Joint::RightShoulder, Joint::RightElbow, Joint::RightHand}) {
    if (!(body.positionConfidence[static_cast<int>(joint)] >= kSeenVisibility)) return false;
  }
  if (!(body.orientationConfidence[static_cast<int>(Joint::Torso)] >= kSeenVisibility)) return false;
  const nimodule::BodyPose& pose = body.pose;
  const Vec3 left = Column(pose[Joint::Torso].orientation, 0);
  const Vec3 up = Column(pose[Joint::Torso].orientation, 1);
  struct Arm {
    Joint shoulder, elbow, hand;
    double outward;
  };
  for (const Arm& arm : {Arm{Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, 1.0},
                         Arm{Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, -1.0}}) {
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
