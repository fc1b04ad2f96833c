/*
 * Holds the text names of the body joints and builds the mirror image of a pose, joint by joint.
 */
#include "replay/BodyPose.h"

namespace replay {

const char* const kBodyJointNames[kBodyJointCount] = {
    "head",      "neck",           "torso",       "left_shoulder", "left_elbow",
    "left_hand", "right_shoulder", "right_elbow", "right_hand",    "left_hip",
    "left_knee", "left_foot",      "right_hip",   "right_knee",    "right_foot"};

BodyPose Mirrored(const BodyPose& pose) {
  BodyPose mirrored;
  for (int i = 0; i < kBodyJointCount; ++i) {
    const JointState& joint = pose.joints[i];
    mirrored.joints[i].position = {-joint.position.x, joint.position.y, joint.position.z};
    // Axis 0 is X, the axis flipped in the position, so both parts describe one reflected body.
    mirrored.joints[i].orientation = ReflectAcross(joint.orientation, 0);
  }
  return mirrored;
}

}  // namespace replay
