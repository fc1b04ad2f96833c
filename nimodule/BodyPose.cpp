/*
 * Copies a pose joint by joint into its mirror image; each joint keeps its slot, so left and right
 * entries are not swapped.
 */
#include "nimodule/BodyPose.h"

#include "body/Rotations.h"

namespace nimodule {

BodyPose Mirrored(const BodyPose& pose) {
  BodyPose mirrored;
  for (int i = 0; i < body::kJointCount; ++i) {
    const JointState& joint = pose.joints[i];
    mirrored.joints[i].position = {-joint.position.x(), joint.position.y(), joint.position.z()};
    // Axis 0 is X, matching the sign change in the position.
    mirrored.joints[i].orientation = body::ReflectAcross(joint.orientation, 0);
    mirrored.joints[i].positionConfidence = joint.positionConfidence;
    mirrored.joints[i].orientationConfidence = joint.orientationConfidence;
  }
  return mirrored;
}

}  // namespace nimodule
