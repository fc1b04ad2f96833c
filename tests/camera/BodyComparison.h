#pragma once
// Angles between the bones of two bodies, for comparing a solved skeleton with the one it came from.
#include <cmath>
#include <numbers>

#include "nimodule/BodyPose.h"
#include "replay/Geometry.h"

namespace camera {

// The nine joints whose orientations drive the dancers' bones.
constexpr body::Joint kDrivenJoints[] = {
    body::Joint::Torso,        body::Joint::LeftShoulder, body::Joint::LeftElbow,
    body::Joint::RightShoulder, body::Joint::RightElbow,  body::Joint::LeftHip,
    body::Joint::LeftKnee,     body::Joint::RightHip,     body::Joint::RightKnee,
};

// The bone's direction in a T-pose: the axis its orientation lays along the bone.
inline replay::Vec3 CanonicalAxis(body::Joint joint) {
  switch (joint) {
    case body::Joint::LeftShoulder:
    case body::Joint::LeftElbow:
    case body::Joint::LeftHand: return {1, 0, 0};
    case body::Joint::RightShoulder:
    case body::Joint::RightElbow:
    case body::Joint::RightHand: return {-1, 0, 0};
    case body::Joint::LeftHip:
    case body::Joint::LeftKnee:
    case body::Joint::RightHip:
    case body::Joint::RightKnee: return {0, -1, 0};
    case body::Joint::LeftFoot:
    case body::Joint::RightFoot: return {0, 0, -1};
    default: return {0, 1, 0};
  }
}

inline double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Degrees between the directions two orientations give the joint's bone.
inline double BoneAngle(const nimodule::BodyPose& a, const nimodule::BodyPose& b, body::Joint joint) {
  const replay::Vec3 axis = CanonicalAxis(joint);
  const replay::Vec3 da = a[joint].orientation * axis, db = b[joint].orientation * axis;
  return Degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, da.dot(db)))));
}

// The same with the bones seen flat in the picture's plane: what depth adds is left out.
inline double PictureBoneAngle(const nimodule::BodyPose& a, const nimodule::BodyPose& b, body::Joint joint) {
  const replay::Vec3 axis = CanonicalAxis(joint);
  replay::Vec3 da = a[joint].orientation * axis, db = b[joint].orientation * axis;
  da.z() = 0.0;
  db.z() = 0.0;
  if (da.norm() == 0.0 || db.norm() == 0.0) return 0.0;
  return Degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, da.normalized().dot(db.normalized())))));
}

// Degrees of the turn from one orientation to the other, twist included.
inline double RotationAngle(const nimodule::BodyPose& a, const nimodule::BodyPose& b, body::Joint joint) {
  const replay::Mat3 turn = a[joint].orientation.transpose() * b[joint].orientation;
  const double trace = turn(0, 0) + turn(1, 1) + turn(2, 2);
  return Degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, (trace - 1.0) / 2.0))));
}

}  // namespace camera
