#pragma once
// A body of the fifteen joints of OpenNI's full-body skeleton, as the modules report it.
#include <Eigen/Geometry>

#include "body/Joints.h"

namespace nimodule {

struct JointState {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();  // millimetres in the sensor's frame
  // Columns: the joint's axes in the sensor's frame.
  Eigen::Matrix3d orientation = Eigen::Matrix3d::Identity();
  // How surely the source knows the joint this frame: a camera's joint out of sight is low.
  // The user generator reports the lower of this and its configured confidence.
  float positionConfidence = 1.0f;
  float orientationConfidence = 1.0f;
};

// A body in the sensor's frame with mirroring off: X toward the user's left (the sensor's
// right), Y up, Z away from the sensor. Orientations are the identity in a T-pose facing the
// sensor; each is the orientation of the bone that leaves the joint. Slots follow body::Joint.
struct BodyPose {
  JointState joints[body::kJointCount];

  JointState& operator[](body::Joint joint) { return joints[body::IndexOf(joint)]; }
  const JointState& operator[](body::Joint joint) const { return joints[body::IndexOf(joint)]; }
};

// The same body as a mirrored sensor reports it: X flipped, orientations reflected likewise.
BodyPose Mirrored(const BodyPose& pose);

}  // namespace nimodule
