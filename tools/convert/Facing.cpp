/*
 * Builds an orthogonal frame from shoulders and hips, and lets the toes choose between its two
 * possible fronts. ToeDirections gathers the evidence from the scene, and DecideFacing uses only
 * the points and directions it is given.
 */
#include "tools/convert/Facing.h"

namespace convert {

namespace {

// Vectors shorter than this, in scene units, are too short to give a usable direction.
constexpr double kDegenerate = 1e-9;

Vec3 PositionOf(const SourceScene& scene, int node) {
  return scene.nodes[static_cast<std::size_t>(node)].global.offset;
}

// How much of the vertex the subtree below node carries.
double SubtreeWeight(const SourceScene& scene, const SourceVertex& vertex, int node) {
  double weight = 0.0;
  for (const Influence& influence : vertex.influences) {
    if (scene.IsAncestor(node, influence.node)) weight += influence.weight;
  }
  return weight;
}

std::optional<Vec3> ToeDirection(const SourceScene& scene, int foot) {
  const SourceNode& node = scene.nodes[static_cast<std::size_t>(foot)];
  const Vec3 origin = node.global.offset;
  Vec3 sum = Vec3::Zero();
  int count = 0;
  for (int child : node.children) {
    sum += PositionOf(scene, child);
    ++count;
  }
  if (count == 0) {
    for (const SourceVertex& vertex : scene.vertices) {
      // More than half the weight is required, so a vertex shared evenly between foot and shin is
      // left out.
      if (SubtreeWeight(scene, vertex, foot) > 0.5) {
        sum += vertex.position;
        ++count;
      }
    }
  }
  if (count == 0) return std::nullopt;
  const Vec3 direction = sum * (1.0 / count) - origin;
  if (direction.norm() < kDegenerate) return std::nullopt;
  return direction;
}

}  // namespace

std::optional<Facing> DecideFacing(const FacingInput& input) {
  const Vec3 shoulders = (input.leftShoulder + input.rightShoulder) * 0.5;
  const Vec3 hips = (input.leftHip + input.rightHip) * 0.5;
  const Vec3 up = (shoulders - hips).normalized();
  // Eigen leaves a zero vector as it is when normalizing, so coinciding midpoints show up here as
  // length zero.
  if (up.norm() == 0.0) return std::nullopt;
  Vec3 left = (input.leftShoulder - input.rightShoulder) + (input.leftHip - input.rightHip);
  // Removes the part of left that runs along up, so tilted shoulders do not skew the frame: (2, 1,
  // 0) with up (0, 1, 0) becomes (2, 0, 0).
  left = left - up * left.dot(up);
  if (left.norm() < kDegenerate) return std::nullopt;
  left = left.normalized();
  Vec3 front = left.cross(up);

  Facing facing;
  double toes = 0.0;
  // Each direction is normalized first, so a long foot has no more say than a short one.
  for (const Vec3& direction : input.toeDirections) toes += direction.normalized().dot(front);
  if (!input.toeDirections.empty() && toes != 0.0) {
    facing.decidedByToes = true;
    if (toes < 0.0) front = -front;
  }
  // The rows are the model axes in scene space. Left (1, 0, 0) and up (0, 1, 0) give front (0, 0,
  // 1) and a third row of (0, 0, -1), hence determinant -1.
  facing.orientation.row(0) = left;
  facing.orientation.row(1) = up;
  facing.orientation.row(2) = -front;
  return facing;
}

std::vector<Vec3> ToeDirections(const SourceScene& scene, const JointNodes& joints) {
  std::vector<Vec3> directions;
  for (Joint foot : {Joint::LeftFoot, Joint::RightFoot}) {
    if (joints[foot] < 0) continue;
    if (const std::optional<Vec3> direction = ToeDirection(scene, joints[foot])) {
      directions.push_back(*direction);
    }
  }
  return directions;
}

}  // namespace convert
