/*
 * Copies a mirrored sample and negates X joint by joint, so the time and confidences carry over
 * unchanged.
 */
#include "record/BodySample.h"

#include "body/Rotations.h"

namespace record {

BodySample Unmirrored(const BodySample& mirrored) {
  BodySample body = mirrored;
  for (JointSample& joint : body.joints) {
    joint.position.x() = -joint.position.x();
    joint.orientation = body::ReflectAcross(joint.orientation, 0);
  }
  return body;
}

}  // namespace record
