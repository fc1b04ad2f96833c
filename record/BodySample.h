#pragma once
// One moment of a tracked user as the sensor reported it: the fifteen joints in the sensor's
// frame with mirroring off (millimetres; X toward the user's left, Y up, Z away from the sensor;
// orientations the identity in a T-pose facing the sensor), with their confidences.
#include <Eigen/Geometry>
#include <array>

#include "body/Joints.h"

namespace record {

struct JointSample {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Matrix3d orientation = Eigen::Matrix3d::Identity();
  float positionConfidence = 0.0f;
  float orientationConfidence = 0.0f;
};

struct BodySample {
  double seconds = 0.0;  // the sensor's time of the frame
  std::array<JointSample, body::kJointCount> joints;

  const JointSample& operator[](body::Joint joint) const {
    return joints[static_cast<std::size_t>(body::IndexOf(joint))];
  }
  JointSample& operator[](body::Joint joint) {
    return joints[static_cast<std::size_t>(body::IndexOf(joint))];
  }
};

// Joints reported below this confidence keep what they last had.
inline constexpr float kTrustedConfidence = 0.5f;

// The same body as an unmirrored sensor reports it, from a mirrored one: X flipped and each
// orientation R reflected to M R M with M = diag(-1, 1, 1). Mirroring twice gives the body back.
BodySample Unmirrored(const BodySample& mirrored);

}  // namespace record
