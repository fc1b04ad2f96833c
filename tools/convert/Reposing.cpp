/*
 * Turns limb bones about their joints until they point along their T-pose directions, and records
 * the motion each node picks up so that vertices can follow. StraightenLimbs walks kLimbSegments
 * in order and updates positions as it goes, so a forearm is measured from where the upper arm's
 * turn has left it. MoveVertex then blends the motions stored in the Repose, which is why the
 * limbs are straightened before the mesh is moved.
 */
#include "tools/convert/Reposing.h"

namespace convert {

namespace {

const Vec3 kOutLeft{1.0, 0.0, 0.0};
const Vec3 kOutRight{-1.0, 0.0, 0.0};
const Vec3 kDown{0.0, -1.0, 0.0};

// The new motion is composed on the left because it is in model space and follows the turns
// already stored: a hand gets the upper arm's turn first, then the forearm's.
void MoveSubtree(const SourceScene& scene, int node, const Affine& motion, Repose& repose,
                 std::vector<Vec3>& positions) {
  const std::size_t i = static_cast<std::size_t>(node);
  repose.nodeMotion[i] = Compose(motion, repose.nodeMotion[i]);
  positions[i] = motion.Apply(positions[i]);
  for (int child : scene.nodes[i].children) MoveSubtree(scene, child, motion, repose, positions);
}

// segment.joint must be present, since its node is indexed without a check; StraightenLimbs skips
// the segment before calling when it is missing.
int SegmentEnd(const SourceScene& scene, const JointNodes& joints, const LimbSegment& segment) {
  if (joints[segment.next] >= 0) return joints[segment.next];
  const SourceNode& node = scene.nodes[static_cast<std::size_t>(joints[segment.joint])];
  return node.children.empty() ? -1 : node.children.front();
}

}  // namespace

const std::array<LimbSegment, 8> kLimbSegments = {{
    {Joint::LeftShoulder, Joint::LeftElbow, kOutLeft},
    {Joint::LeftElbow, Joint::LeftHand, kOutLeft},
    {Joint::RightShoulder, Joint::RightElbow, kOutRight},
    {Joint::RightElbow, Joint::RightHand, kOutRight},
    {Joint::LeftHip, Joint::LeftKnee, kDown},
    {Joint::LeftKnee, Joint::LeftFoot, kDown},
    {Joint::RightHip, Joint::RightKnee, kDown},
    {Joint::RightKnee, Joint::RightFoot, kDown},
}};

Repose StraightenLimbs(const SourceScene& scene, const JointNodes& joints,
                       std::vector<Vec3>& positions) {
  Repose repose;
  repose.nodeMotion.assign(scene.nodes.size(), Affine{});
  for (std::size_t s = 0; s < kLimbSegments.size(); ++s) {
    const LimbSegment& segment = kLimbSegments[s];
    const int joint = joints[segment.joint];
    if (joint < 0) continue;
    const int end = SegmentEnd(scene, joints, segment);
    if (end < 0) continue;
    const Vec3 pivot = positions[static_cast<std::size_t>(joint)];
    const Vec3 along = positions[static_cast<std::size_t>(end)] - pivot;
    // Without length there is no direction to turn from.
    if (along.norm() == 0.0) continue;
    repose.degrees[s] = DegreesBetween(along, segment.direction);
    const Affine turn = RotationAbout(RotationBetween(along, segment.direction), pivot);
    MoveSubtree(scene, joint, turn, repose, positions);
  }
  return repose;
}

void MoveVertex(const Repose& repose, const std::vector<Influence>& influences, int fallbackNode,
                Vec3& position, Vec3& normal) {
  if (influences.empty()) {
    const Affine& motion = repose.nodeMotion[static_cast<std::size_t>(fallbackNode)];
    position = motion.Apply(position);
    normal = (motion.linear * normal).normalized();
    return;
  }
  // Sums are kept apart from the inputs because each influence must move the original position.
  // The weights have to sum to 1, as the position is not divided by their total: with 0.75 and
  // 0.25, bones that take a point to x = 4 and x = 8 leave it at x = 5.
  Vec3 movedPosition = Vec3::Zero();
  Vec3 movedNormal = Vec3::Zero();
  for (const Influence& influence : influences) {
    const Affine& motion = repose.nodeMotion[static_cast<std::size_t>(influence.node)];
    movedPosition += motion.Apply(position) * influence.weight;
    movedNormal += (motion.linear * normal) * influence.weight;
  }
  position = movedPosition;
  normal = movedNormal.normalized();
}

}  // namespace convert
