#pragma once
// Which way a character faces, and the turn that brings it into model space: its own left to +x,
// up to +y, and its front to -z, toward the program's camera.
#include <optional>
#include <vector>

#include "tools/convert/Geometry.h"
#include "tools/convert/Joints.h"
#include "tools/convert/SourceScene.h"

namespace convert {

struct FacingInput {
  Vec3 leftShoulder = Vec3::Zero(), rightShoulder = Vec3::Zero(), leftHip = Vec3::Zero(),
       rightHip = Vec3::Zero();
  std::vector<Vec3> toeDirections;  // from each foot toward its toes, where they are known
};

struct Facing {
  // Scene space to model space. Its determinant is -1 for a source in right-handed axes (the
  // model space of the program is left-handed) and +1 when the toes say the source is mirrored.
  Mat3 orientation = Mat3::Identity();
  bool decidedByToes = false;  // the toes were known and settled the front
};

// Up runs from the middle of the hips to the middle of the shoulders and left from the right
// shoulder and hip to the left ones. The front is left x up in right-handed axes, unless the toes
// point the other way, in which case the source is mirrored and the toes win. None when the
// shoulders and hips give no up or no left.
std::optional<Facing> DecideFacing(const FacingInput& input);

// The directions from each found foot toward its toes: to the middle of the foot's child nodes,
// else to the middle of the vertices that the foot's subtree carries most of.
std::vector<Vec3> ToeDirections(const SourceScene& scene, const JointNodes& joints);

}  // namespace convert
