#pragma once
// The fifteen joints of OpenNI's full-body skeleton as the module reports them.
#include "body/Joints.h"
#include "replay/Geometry.h"

namespace replay {

struct JointState {
  Vec3 position = Vec3::Zero();          // millimetres in the sensor's frame
  Mat3 orientation = Mat3::Identity();   // columns: the joint's axes in the sensor's frame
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

}  // namespace replay
