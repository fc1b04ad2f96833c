#pragma once
// The fifteen joints of OpenNI's full-body skeleton profile, as the module reports them.
#include "replay/Geometry.h"

namespace replay {

enum class BodyJoint {
  Head,
  Neck,
  Torso,
  LeftShoulder,
  LeftElbow,
  LeftHand,
  RightShoulder,
  RightElbow,
  RightHand,
  LeftHip,
  LeftKnee,
  LeftFoot,
  RightHip,
  RightKnee,
  RightFoot,
};
constexpr int kBodyJointCount = 15;

// Lower-case names used in the settings file ("left_shoulder").
extern const char* const kBodyJointNames[kBodyJointCount];

struct JointState {
  Vec3 position;     // millimetres in the sensor's frame
  Mat3 orientation;  // columns: the joint's axes in the sensor's frame
};

// A body in the sensor's frame with mirroring off: X toward the user's left (the sensor's
// right), Y up, Z away from the sensor. Orientations are the identity in a T-pose facing the
// sensor; each is the orientation of the bone that leaves the joint.
struct BodyPose {
  JointState joints[kBodyJointCount];

  JointState& operator[](BodyJoint joint) { return joints[static_cast<int>(joint)]; }
  const JointState& operator[](BodyJoint joint) const { return joints[static_cast<int>(joint)]; }
};

// The same body as a mirrored sensor reports it: X flipped, orientations reflected likewise.
BodyPose Mirrored(const BodyPose& pose);

}  // namespace replay
