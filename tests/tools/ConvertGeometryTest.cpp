// Facing, re-posing, winding and cutting the skeleton down, on small hand-made rigs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tools/convert/Facing.h"
#include "tools/convert/Geometry.h"
#include "tools/convert/Reposing.h"
#include "tools/convert/SkeletonReduction.h"
#include "tools/convert/Winding.h"

namespace {

using namespace convert;

constexpr double kTolerance = 1e-9;

::testing::AssertionResult VecNear(const char* aExpr, const char* bExpr, const char*, Vec3 a,
                                   Vec3 b, double tolerance) {
  // Measures the length of the difference, so the tolerance bounds the distance between the points
  // and not each coordinate separately.
  if ((a - b).norm() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << aExpr << " = (" << a.x() << ", " << a.y() << ", " << a.z() << ") but " << bExpr << " = ("
         << b.x() << ", " << b.y() << ", " << b.z() << ")";
}
// The arguments' source text is passed on for the message. The preprocessor splits at commas
// inside braces, so a vector written as Vec3{...} needs a pair of parentheses around it when used
// here.
#define EXPECT_VEC_NEAR(a, b, tolerance) EXPECT_PRED_FORMAT3(VecNear, a, b, tolerance)

// Rotation by degrees about an axis, for column vectors.
Mat3 AboutAxis(Vec3 axis, double degrees) {
  // Rodrigues' rotation formula, which needs a unit axis, so any non-zero axis may be given. The
  // sense is right-handed: 90 degrees about +y takes +z to +x and +x to -z.
  const Vec3 n = axis.normalized();
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  const double t = 1 - c;
  Mat3 m;
  m << t * n.x() * n.x() + c, t * n.x() * n.y() - s * n.z(), t * n.x() * n.z() + s * n.y(),
      t * n.x() * n.y() + s * n.z(), t * n.y() * n.y() + c, t * n.y() * n.z() - s * n.x(),
      t * n.x() * n.z() - s * n.y(), t * n.y() * n.z() + s * n.x(), t * n.z() * n.z() + c;
  return m;
}

void ExpectMatrixNear(const Mat3& a, const Mat3& b, double tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "at " << r << c;
  }
}

struct NodeSpec {
  std::string name;
  // Empty for a root; otherwise the name of a node that comes earlier in the list.
  std::string parent;
  Vec3 position = Vec3::Zero();
  bool isBone = true;
};

SourceScene SceneOf(const std::vector<NodeSpec>& specs) {
  SourceScene scene;
  for (const NodeSpec& spec : specs) {
    SourceNode node;
    node.name = spec.name;
    node.isBone = spec.isBone;
    node.global.offset = spec.position;
    // The search covers only the nodes added so far, so parents have to be listed before their
    // children.
    node.parent = spec.parent.empty() ? -1 : scene.FindNode(spec.parent);
    // Taken before the node is appended, when the size is the index it is about to get. Children
    // are recorded in the order of the list, and the slot order expected from ReduceSkeleton
    // depends on that.
    const int index = static_cast<int>(scene.nodes.size());
    if (node.parent >= 0)
      scene.nodes[static_cast<std::size_t>(node.parent)].children.push_back(index);
    scene.nodes.push_back(node);
  }
  return scene;
}

std::vector<Vec3> PositionsOf(const SourceScene& scene) {
  std::vector<Vec3> positions;
  for (const SourceNode& node : scene.nodes) positions.push_back(node.global.offset);
  return positions;
}

// A humanoid facing -z (already in model space), arms hanging down, one knee bent forward.
SourceScene ArmsDownFigure() {
  // The two sides differ on purpose. The left arm has a hand and a finger, while the right ends in
  // a forearm with a child that is not a bone. The left shin bends 0.2 forward, and the right one
  // has nothing below it. The left upper arm is 0.3 long and the forearm 0.25, which gives the
  // expected numbers in the tests.
  return SceneOf({
      {"Root", "", {0, 0, 0}, false},
      {"Hips", "Root", {0, 1.0, 0}},
      {"Spine", "Hips", {0, 1.1, 0}},
      {"Chest", "Spine", {0, 1.3, 0}},
      {"LeftShoulder", "Chest", {0.05, 1.45, 0}},
      {"LeftArm", "LeftShoulder", {0.2, 1.45, 0}},
      {"LeftForeArm", "LeftArm", {0.2, 1.15, 0}},
      {"LeftHand", "LeftForeArm", {0.2, 0.9, 0}},
      {"LeftFinger", "LeftHand", {0.2, 0.8, 0}},
      {"RightArm", "Chest", {-0.2, 1.45, 0}},
      {"RightForeArm", "RightArm", {-0.2, 1.15, 0}},
      {"RightForeArmEnd", "RightForeArm", {-0.2, 0.9, 0}, false},
      {"LeftUpLeg", "Hips", {0.1, 0.95, 0}},
      {"LeftLeg", "LeftUpLeg", {0.1, 0.5, 0}},
      {"LeftFoot", "LeftLeg", {0.1, 0.1, -0.2}},
      {"RightUpLeg", "Hips", {-0.1, 0.95, 0}},
      {"RightLeg", "RightUpLeg", {-0.1, 0.5, 0}},
  });
}

JointNodes JointsOf(const SourceScene& scene) {
  JointNodes joints;
  const std::pair<Joint, const char*> names[] = {
      {Joint::Torso, "Spine"},
      {Joint::LeftShoulder, "LeftArm"},
      {Joint::LeftElbow, "LeftForeArm"},
      {Joint::LeftHand, "LeftHand"},
      {Joint::RightShoulder, "RightArm"},
      {Joint::RightElbow, "RightForeArm"},
      {Joint::LeftHip, "LeftUpLeg"},
      {Joint::LeftKnee, "LeftLeg"},
      {Joint::LeftFoot, "LeftFoot"},
      {Joint::RightHip, "RightUpLeg"},
      {Joint::RightKnee, "RightLeg"},
  };
  // Joints not in the table, such as the right hand and the right foot, stay unset, so the code
  // under test also meets a body with gaps.
  for (const auto& [joint, name] : names) joints[joint] = scene.FindNode(name);
  return joints;
}

}  // namespace

// Opposite directions are the hard cases: their cross product is zero and gives no axis, so one
// has to be chosen. Parallel directions of different length must give no turn at all.
TEST(ConvertGeometryTest, TheSmallestRotationTurnsOneDirectionOntoAnother) {
  const struct {
    const char* name;
    Vec3 from, to;
  } cases[] = {
      {"a quarter turn", {1, 0, 0}, {0, 1, 0}},  {"no turn", {0, 2, 0}, {0, 5, 0}},
      {"half a turn", {1, 0, 0}, {-3, 0, 0}},    {"half a turn about y", {0, 1, 0}, {0, -1, 0}},
      {"oblique", {0.3, -0.8, 0.2}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat3 r = RotationBetween(c.from, c.to);
    EXPECT_VEC_NEAR(r * Vec3(c.from).normalized(), Vec3(c.to).normalized(), 1e-12);
    // Together with the orthogonality check below, a determinant of +1 shows a true rotation; a
    // reflection could also take one direction onto the other, but has -1.
    EXPECT_NEAR(r.determinant(), 1.0, 1e-12);
    ExpectMatrixNear(r * r.transpose(), Mat3::Identity(), 1e-12);
  }
  // Nothing to turn between zero-length directions.
  ExpectMatrixNear(RotationBetween({0, 0, 0}, {1, 0, 0}), Mat3::Identity(), 0.0);
}

TEST(ConvertGeometryTest, TheFacingTurnPutsTheLeftAtPlusXAndTheFrontAtMinusZ) {
  // The body in right-handed axes facing +z, its left at +x; each case turns or mirrors it.
  const FacingInput upright{{0.2, 1.4, 0}, {-0.2, 1.4, 0}, {0.1, 1.0, 0}, {-0.1, 1.0, 0}, {}};
  // The source axes are right-handed and the model's left-handed, so even the upright body needs z
  // negated, a matrix with determinant -1.
  const Mat3 toModel{{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  const Mat3 mirrorX{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const struct {
    const char* name;
    Mat3 source;        // what was done to the upright body
    bool toes;          // toes at +z of the upright body are known
    Vec3 toeDirection;  // in the upright body's axes
    bool byToes;
    // The orientation undoes the source's matrix and then applies toModel, so its determinant is
    // -1 times that of the source. Turns have +1 and give -1; the mirror has -1 and gives (-1) x
    // (-1) = 1.
    double determinant;
  } cases[] = {
      {"upright, no toes", Mat3::Identity(), false, {}, false, -1},
      {"upright, toes agree", Mat3::Identity(), true, {0, -0.1, 0.15}, true, -1},
      {"turned a quarter about y", AboutAxis({0, 1, 0}, 90), true, {0, -0.1, 0.15}, true, -1},
      {"turned half about y", AboutAxis({0, 1, 0}, 180), false, {}, false, -1},
      {"lying in z-up axes", AboutAxis({1, 0, 0}, 90), true, {0, 0, 1}, true, -1},
      {"leaning and turned", AboutAxis({1, 2, 3}, 37), false, {}, false, -1},
      // Mirrored: the names' left lies at -x, and the toes show the front is still +z.
      {"mirrored, toes show it", mirrorX, true, {0, -0.1, 0.15}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto apply = [&](Vec3 v) { return c.source * v; };
    FacingInput input{apply(upright.leftShoulder),
                      apply(upright.rightShoulder),
                      apply(upright.leftHip),
                      apply(upright.rightHip),
                      {}};
    // Left empty when the toes are unknown; the front must then follow from up and the named left
    // alone. Both feet get the same direction.
    if (c.toes) input.toeDirections = {apply(c.toeDirection), apply(c.toeDirection)};
    const std::optional<Facing> facing = DecideFacing(input);
    ASSERT_TRUE(facing);
    EXPECT_EQ(facing->decidedByToes, c.byToes);
    EXPECT_NEAR((facing->orientation).determinant(), c.determinant, 1e-12);
    // Whatever was done, the named left goes to +x, up to +y, and the front (the upright
    // body's +z) to -z.
    ExpectMatrixNear(facing->orientation * c.source, toModel, 1e-12);
  }
}

TEST(ConvertGeometryTest, ToesThatPointBackwardTurnTheFrontAround) {
  const FacingInput input{{0.2, 1.4, 0},
                          {-0.2, 1.4, 0},
                          {0.1, 1.0, 0},
                          {-0.1, 1.0, 0},
                          {{0, -0.1, -0.2}, {0, -0.1, -0.1}}};
  const std::optional<Facing> facing = DecideFacing(input);
  ASSERT_TRUE(facing);
  // With the left at +x and the toes at -z the body already stands as the model should, so the
  // front stays where it is. Without the toes, the same four joints would be taken as facing +z
  // and turned, as in the upright case above. The two toes differ in length but agree in
  // direction.
  EXPECT_VEC_NEAR((facing->orientation * Vec3{0, 0, -1}), (Vec3{0, 0, -1}), 1e-12);
  EXPECT_VEC_NEAR((facing->orientation * Vec3{1, 0, 0}), (Vec3{1, 0, 0}), 1e-12);
}

TEST(ConvertGeometryTest, NoFacingWithoutAnUpOrALeft) {
  const Vec3 p{0.1, 1, 0};
  // All four joints coincide, so there is no direction from the hips to the shoulders. The result
  // must be empty rather than a matrix made from a zero-length vector.
  EXPECT_FALSE(DecideFacing({p, p, p, p, {}}));
  // Up is there, but left and right coincide.
  EXPECT_FALSE(DecideFacing({{0, 1.4, 0}, {0, 1.4, 0}, {0, 1, 0}, {0, 1, 0}, {}}));
  // Left and right lie along up only.
  EXPECT_FALSE(DecideFacing({{0, 1.5, 0}, {0, 1.3, 0}, {0, 1.1, 0}, {0, 0.9, 0}, {}}));
}

TEST(ConvertGeometryTest, StraightensArmsOutAndLegsDownAboutTheirJoints) {
  const SourceScene scene = ArmsDownFigure();
  const JointNodes joints = JointsOf(scene);
  std::vector<Vec3> positions = PositionsOf(scene);
  // Moves the positions in place and also returns the motions, which MoveVertex later applies to
  // the mesh.
  const Repose repose = StraightenLimbs(scene, joints, positions);
  const auto at = [&](const char* name) {
    return positions[static_cast<std::size_t>(scene.FindNode(name))];
  };

  EXPECT_VEC_NEAR(at("LeftArm"), (Vec3{0.2, 1.45, 0}), kTolerance);  // the pivot stays
  // The upper arm hung from y = 1.45 to 1.15, so at a length of 0.3 the elbow goes to x = 0.2 +
  // 0.3 = 0.5. The hand follows 0.25 further out at 0.75, and the finger another 0.1 at 0.85.
  EXPECT_VEC_NEAR(at("LeftForeArm"), (Vec3{0.5, 1.45, 0}), kTolerance);
  EXPECT_VEC_NEAR(at("LeftHand"), (Vec3{0.75, 1.45, 0}), kTolerance);
  EXPECT_VEC_NEAR(at("LeftFinger"), (Vec3{0.85, 1.45, 0}), kTolerance);  // carried along
  EXPECT_VEC_NEAR(at("RightForeArm"), (Vec3{-0.5, 1.45, 0}), kTolerance);
  // No hand: the forearm points at its first child instead.
  EXPECT_VEC_NEAR(at("RightForeArmEnd"), (Vec3{-0.75, 1.45, 0}), kTolerance);
  // The bent knee's shin goes straight down; the straight thigh stays.
  EXPECT_VEC_NEAR(at("LeftLeg"), (Vec3{0.1, 0.5, 0}), kTolerance);
  // The shin keeps its length: it went 0.4 down and 0.2 forward, about 0.447 in all, so the foot
  // ends at about y = 0.053, lower than before.
  EXPECT_VEC_NEAR(at("LeftFoot"), (Vec3{0.1, 0.5 - std::hypot(0.4, 0.2), 0}), kTolerance);
  // A shin with nothing below it cannot be told apart from straight, and stays.
  EXPECT_VEC_NEAR(at("RightLeg"), (Vec3{-0.1, 0.5, 0}), kTolerance);
  EXPECT_VEC_NEAR(at("Chest"), (Vec3{0, 1.3, 0}), kTolerance);

  EXPECT_NEAR(repose.degrees[0], 90.0, 1e-9);  // left upper arm
  // Measured after the upper arm has carried the forearm along. Counted from the original pose it
  // would be 90 degrees too, and the forearm would be turned twice.
  EXPECT_NEAR(repose.degrees[1], 0.0, 1e-9);   // its forearm was already in line
  EXPECT_NEAR(repose.degrees[4], 0.0, 1e-9);   // left thigh
  // The shin leaned 0.2 forward over 0.4 down, which is about 26.6 degrees.
  EXPECT_NEAR(repose.degrees[5], std::atan2(0.2, 0.4) * 180 / std::numbers::pi, 1e-9);
}

TEST(ConvertGeometryTest, VerticesFollowTheBlendOfTheirBonesMotions) {
  const SourceScene scene = ArmsDownFigure();
  const JointNodes joints = JointsOf(scene);
  std::vector<Vec3> positions = PositionsOf(scene);
  // Only the motions are used from here on; the moved positions are a by-product.
  const Repose repose = StraightenLimbs(scene, joints, positions);
  const int forearm = scene.FindNode("LeftForeArm"), chest = scene.FindNode("Chest");
  const struct {
    const char* name;
    std::vector<Influence> influences;
    // For a weighted vertex this is set to a bone with another motion than the one expected, so a
    // fallback used by mistake would show. Only a vertex without influences may follow it.
    int fallback;
    // The forearm turns 90 degrees about the shoulder at (0.2, 1.45): a point at y = 1.0 hangs
    // 0.45 below it and goes to x = 0.65. Half and half with the unmoved chest is the midpoint of
    // (0.65, 1.45) and (0.2, 1.0), which is (0.425, 1.225). The normals are blended likewise and
    // brought back to unit length.
    Vec3 position, normal, movedPosition, movedNormal;
  } cases[] = {
      {"on the forearm",
       {{forearm, 1.0}},
       chest,
       {0.2, 1.0, 0.05},
       {0, 0, -1},
       {0.65, 1.45, 0.05},
       {0, 0, -1}},
      {"on the chest",
       {{chest, 1.0}},
       forearm,
       {0.0, 1.3, 0.1},
       {0, 1, 0},
       {0.0, 1.3, 0.1},
       {0, 1, 0}},
      {"half and half",
       {{forearm, 0.5}, {chest, 0.5}},
       chest,
       {0.2, 1.0, 0},
       {0, -1, 0},
       {0.425, 1.225, 0},
       Vec3({0.5, -0.5, 0}).normalized()},
      {"weighted to nothing, by its mesh's node",
       {},
       forearm,
       {0.2, 1.0, 0},
       {1, 0, 0},
       {0.65, 1.45, 0},
       {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 position = c.position, normal = c.normal;
    MoveVertex(repose, c.influences, c.fallback, position, normal);
    EXPECT_VEC_NEAR(position, c.movedPosition, kTolerance);
    EXPECT_VEC_NEAR(normal, c.movedNormal, kTolerance);
  }
}

TEST(ConvertGeometryTest, FrontFacesMustTurnOutOfTheSurface) {
  // A tetrahedron whose triangles turn outward: (b - a) x (c - a) points away from its middle.
  const std::vector<Vec3> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<Triangle> outward{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  std::vector<Triangle> inward;
  // Exchanging two corners reverses the direction of the cross product while keeping the same
  // triangle.
  for (const Triangle& t : outward) inward.push_back({t[0], t[2], t[1]});
  // One normal per corner, not per triangle, in the order of the corners.
  const std::vector<Vec3> outwardNormals{Vec3({-1, -1, -1}).normalized(), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<Vec3> inwardNormals;
  for (const Vec3& n : outwardNormals) inwardNormals.push_back(-n);
  const struct {
    const char* name;
    const std::vector<Triangle>& triangles;
    const std::vector<Vec3>& normals;
    // When normals are given they decide, and the closed shape only when there are none. That is
    // why inward triangles with inward normals are left alone, though the same triangles without
    // normals are flipped.
    bool flip;
  } cases[] = {
      {"outward, no normals", outward, {}, false},
      {"inward, no normals", inward, {}, true},
      {"outward, normals agree", outward, outwardNormals, false},
      {"inward, normals agree", inward, inwardNormals, false},
      {"outward, normals say inside out", outward, inwardNormals, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NeedsFlip(corners, c.normals, c.triangles), c.flip);
  }
}

TEST(ConvertGeometryTest, KeepsTheTorsoAsRootTheJointsAndTheWeightedBonesBetween) {
  const SourceScene scene = ArmsDownFigure();
  const JointNodes joints = JointsOf(scene);
  const ReducedSkeleton reduced = ReduceSkeleton(scene, joints);
  // The 13 bones kept here fit in the 32 available, so the bones between the joints need not be
  // given up.
  EXPECT_FALSE(reduced.chainsMerged);

  std::vector<std::string> kept;
  for (const KeptBone& bone : reduced.bones) kept.push_back(bone.sourceName);
  // Slot 0 the torso, then depth first in the file's order; the collar bone and the chest lie on
  // the way to the joints, the hips above the torso go into it, the finger into the hand.
  EXPECT_EQ(kept,
            (std::vector<std::string>{"Spine", "Chest", "LeftShoulder", "LeftArm", "LeftForeArm",
                                      "LeftHand", "RightArm", "RightForeArm", "LeftUpLeg",
                                      "LeftLeg", "LeftFoot", "RightUpLeg", "RightLeg"}));
  for (std::size_t slot = 0; slot < reduced.bones.size(); ++slot) {
    SCOPED_TRACE(kept[slot]);
    const int parent = reduced.bones[slot].parentSlot;
    // Only the torso has no parent. The check below adds that a parent comes before its children,
    // so world matrices can be worked out in one pass over the slots.
    EXPECT_EQ(parent < 0, slot == 0);
    EXPECT_LT(parent, static_cast<int>(slot));
  }
  const auto slotOf = [&](const char* name) {
    // Every source node has a slot, also those that were dropped, so weights on a dropped bone can
    // be passed to the kept bone that took it in.
    return reduced.nodeSlot[static_cast<std::size_t>(scene.FindNode(name))];
  };
  EXPECT_EQ(slotOf("Root"), 0);
  EXPECT_EQ(slotOf("Hips"), 0);
  EXPECT_EQ(slotOf("LeftFinger"), slotOf("LeftHand"));
  EXPECT_EQ(slotOf("RightForeArmEnd"), slotOf("RightForeArm"));
  // The thighs hung from the hips, which went into the torso.
  EXPECT_EQ(reduced.bones[static_cast<std::size_t>(slotOf("LeftUpLeg"))].parentSlot, 0);
  // A bone kept only because it links two others has no joint, which tells it apart from the upper
  // arm below it.
  EXPECT_EQ(reduced.bones[static_cast<std::size_t>(slotOf("LeftShoulder"))].joint, std::nullopt);
  EXPECT_EQ(reduced.bones[static_cast<std::size_t>(slotOf("LeftArm"))].joint, Joint::LeftShoulder);
}

TEST(ConvertGeometryTest, ChainsThatDoNotFitIn32BonesAreMergedToo) {
  // All positions stay at zero, because the reduction is tested on the hierarchy alone.
  std::vector<NodeSpec> specs{{"Hips", "", {}}, {"Spine", "Hips", {}}};
  std::string parent = "Spine";
  // Forty links between the torso and the arm. With the spine, the arm and the forearm that makes
  // 43 bones, more than the 32 that fit, even after the hips have gone into the torso.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Vertebra" + std::to_string(i);
    specs.push_back({name, parent, {}});
    parent = name;
  }
  specs.push_back({"LeftArm", parent, {}});
  specs.push_back({"LeftForeArm", "LeftArm", {}});
  const SourceScene scene = SceneOf(specs);
  JointNodes joints;
  joints[Joint::Torso] = scene.FindNode("Spine");
  joints[Joint::LeftShoulder] = scene.FindNode("LeftArm");
  joints[Joint::LeftElbow] = scene.FindNode("LeftForeArm");
  const ReducedSkeleton reduced = ReduceSkeleton(scene, joints);
  EXPECT_TRUE(reduced.chainsMerged);
  // Once the links are merged, only the three joints are left.
  ASSERT_EQ(reduced.bones.size(), 3u);
  EXPECT_EQ(reduced.bones[1].sourceName, "LeftArm");
  // The arm hung from the last vertebra, which went into the torso, so its parent is now slot 0.
  // The last vertebra's weights go there too, although it is 40 links away from the spine and
  // right next to the arm.
  EXPECT_EQ(reduced.bones[1].parentSlot, 0);
  EXPECT_EQ(reduced.nodeSlot[static_cast<std::size_t>(scene.FindNode("Vertebra39"))], 0);
}
