#pragma once
// Bringing a character into the T-pose that its bind pose must be: upper and lower arms straight
// out to the sides, thighs and shins straight down. Each limb bone is turned about its joint by
// the smallest rotation that lines it up, carrying everything below it, and the mesh follows
// through the model's own skin weights.
#include <array>
#include <vector>

#include "tools/convert/Geometry.h"
#include "tools/convert/Joints.h"
#include "tools/convert/SourceScene.h"

namespace convert {

// One limb bone: from its joint toward the next joint down the limb.
struct LimbSegment {
  Joint joint;
  Joint next;
  Vec3 direction = Vec3::Zero();  // where it must point in model space
};

// Parents before children: upper arms before forearms, thighs before shins.
extern const std::array<LimbSegment, 8> kLimbSegments;

struct Repose {
  std::vector<Affine> nodeMotion;   // model space, one per source node
  std::array<double, 8> degrees{};  // how far each segment of kLimbSegments was turned
};

// Straightens the limbs. positions holds every node's origin in model space and is moved with
// the nodes. A segment whose next joint is missing points at its joint's first child instead; one
// with neither, or of zero length, is left as it is.
Repose StraightenLimbs(const SourceScene& scene, const JointNodes& joints,
                       std::vector<Vec3>& positions);

// Moves one vertex (model space) by the blend of its bones' motions; a vertex weighted to nothing
// moves with fallbackNode. The normal, when not zero, is turned by the blend and kept unit length.
void MoveVertex(const Repose& repose, const std::vector<Influence>& influences, int fallbackNode,
                Vec3& position, Vec3& normal);

}  // namespace convert
