#pragma once
// Angles between the bones of two bodies, for comparing a solved skeleton with the one it came from.
#include <cmath>

#include "replay/BodyPose.h"

namespace camera {

// The nine joints whose orientations drive the dancers' bones.
constexpr replay::BodyJoint kDrivenJoints[] = {
    replay::BodyJoint::Torso,        replay::BodyJoint::LeftShoulder, replay::BodyJoint::LeftElbow,
    replay::BodyJoint::RightShoulder, replay::BodyJoint::RightElbow,  replay::BodyJoint::LeftHip,
    replay::BodyJoint::LeftKnee,     replay::BodyJoint::RightHip,     replay::BodyJoint::RightKnee,
};

// The bone's direction in a T-pose: the axis its orientation lays along the bone.
inline replay::Vec3 CanonicalAxis(replay::BodyJoint joint) {
  switch (joint) {
    case replay::BodyJoint::LeftShoulder:
    case replay::BodyJoint::LeftElbow:
    case replay::BodyJoint::LeftHand: return {1, 0, 0};
    case replay::BodyJoint::RightShoulder:
    case replay::BodyJoint::RightElbow:
    case replay::BodyJoint::RightHand: return {-1, 0, 0};
    case replay::BodyJoint::LeftHip:
    case replay::BodyJoint::LeftKnee:
    case replay::BodyJoint::RightHip:
    case replay::BodyJoint::RightKnee: return {0, -1, 0};
    case replay::BodyJoint::LeftFoot:
    case replay::BodyJoint::RightFoot: return {0, 0, -1};
    default: return {0, 1, 0};
  }
}

inline double Degrees(double radians) { return radians * 180.0 / replay::kPi; }

// Degrees between the directions two orientations give the joint's bone.
inline double BoneAngle(const replay::BodyPose& a, const replay::BodyPose& b, replay::BodyJoint joint) {
  const replay::Vec3 axis = CanonicalAxis(joint);
  const replay::Vec3 da = a[joint].orientation * axis, db = b[joint].orientation * axis;
  return Degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, replay::Dot(da, db)))));
}

// Degrees of the turn from one orientation to the other, twist included.
inline double RotationAngle(const replay::BodyPose& a, const replay::BodyPose& b, replay::BodyJoint joint) {
  const replay::Mat3 turn = replay::Transpose(a[joint].orientation) * b[joint].orientation;
  const double trace = turn.m[0][0] + turn.m[1][1] + turn.m[2][2];
  return Degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, (trace - 1.0) / 2.0))));
}

}  // namespace camera
