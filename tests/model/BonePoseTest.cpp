/*
 * Checks how turning bones changes their pose rotations and how those rotations become skin
 * matrices, on small models built in memory. MakeModel fills bind matrices that agree with the
 * children lists and puts a marker into the skin matrices. The tests then call
 * SetBoneWorldRotation, which stores pose rotations and passes turns down to children, and
 * UpdateBoneTransforms, which combines pose and bind matrices into skin matrices. Matrices act on
 * row vectors: in Multiply(a, b) the transform a applies first, and a translation sits in row 3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/BonePose.h"
#include "tests/support/MatrixAssertions.h"

namespace {

// Written into skin matrices first, to see which ones an evaluation reached.
const Matrix4 kUnwritten = Matrix4::Scaling(7.0f, 7.0f, 7.0f);

// Children are stored just as listed, so a case can put a -1 in the middle and plant values behind
// it. A slot that no layout names stays absent, even if some list names it.
struct BoneLayout {
  int slot;
  std::vector<std::int32_t> children;
  float3 offset;  // bindLocal translation from the parent
};

// A model whose listed bones are present, with translation bind matrices that agree along the
// children lists (bindWorld = bindLocal x parent's bindWorld). Parents come before children.
std::unique_ptr<BoneModel> MakeModel(const std::vector<BoneLayout>& layouts) {
  auto model = std::make_unique<BoneModel>();
  for (const BoneLayout& layout : layouts) {
    Bone& bone = model->bones[layout.slot];
    bone.present = true;
    // Copies only the listed entries, at most kMaxChildren of them; the rest of the array keeps
    // what a fresh Bone holds.
    std::copy(layout.children.begin(), layout.children.end(), bone.children);
    bone.bindLocal = Matrix4::Translation(layout.offset.x, layout.offset.y, layout.offset.z);
    // Final for a bone that no list names; the second pass replaces it for listed ones.
    bone.bindWorld = bone.bindLocal;
  }
  // Needs its own pass, since a child's bindLocal must be set before its parent's list is
  // followed. Parents have to come first because the bindWorld read here must already be final. In
  // ChainModel slot 1 becomes (2, 1, 0) + (0, 5, 0) = (2, 6, 0), and slot 2 then (3, 0, 0) + (2,
  // 6, 0) = (5, 6, 0).
  for (const BoneLayout& layout : layouts) {
    for (std::int32_t child : layout.children) {
      // A negative entry ends the list, so a bone planted behind it keeps its bindLocal as
      // bindWorld.
      if (child < 0) break;
      Bone& bone = model->bones[child];
      bone.bindWorld = Multiply(bone.bindLocal, model->bones[layout.slot].bindWorld);
    }
  }
  // Absent slots get the marker too, so that a stray write to one of them shows.
  for (Bone& bone : model->bones) bone.skinMatrix = kUnwritten;
  return model;
}

// Slots 0 -> 1 -> 2, and 0 -> 3.
std::unique_ptr<BoneModel> ChainModel() {
  return MakeModel({{0, {1, 3}, {0.0f, 5.0f, 0.0f}},
                    {1, {2}, {2.0f, 1.0f, 0.0f}},
                    {2, {}, {3.0f, 0.0f, 0.0f}},
                    {3, {}, {-1.0f, -2.0f, 0.5f}}});
}

// Turns about different axes do not commute, so a product taken in the wrong order gives a clearly
// different matrix.
const Matrix4 kTurnX = RotationAboutAxis(1.0f, 0.0f, 0.0f, 0.7f);
const Matrix4 kTurnY = RotationAboutAxis(0.0f, 1.0f, 0.0f, -1.2f);
const Matrix4 kTurnSkew = RotationAboutAxis(0.3f, -0.5f, 0.8f, 2.5f);
// Close to a diagonal of -1, -1, 1, 1; two of these in a row cancel out.
const Matrix4 kHalfTurn = RotationAboutAxis(0.0f, 0.0f, 1.0f, 3.14159265f);

// Scales first, then turns, then moves. The rows of the upper 3x3 are the rotation's rows times 2,
// 0.5 and 3: still at right angles, but no longer of unit length.
Matrix4 ScaledAndMoved(const Matrix4& rotation) {
  return Multiply(Multiply(Matrix4::Scaling(2.0f, 0.5f, 3.0f), rotation),
                  Matrix4::Translation(4.0f, -1.0f, 2.0f));
}

// Uses EXPECT because the ASSERT macros need a function returning void. A singular matrix
// therefore marks the test failed, and the test carries on with whatever inverse holds.
Matrix4 Inverted(const Matrix4& matrix) {
  Matrix4 inverse;
  EXPECT_TRUE(Inverse(matrix, inverse));
  return inverse;
}

float LargestDifference(const Matrix4& a, const Matrix4& b) {
  float largest = 0.0f;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) largest = std::max(largest, std::fabs(a.m[r][c] - b.m[r][c]));
  return largest;
}

// Pointer arithmetic, so bone must be null or point into this model's own table.
int SlotOf(const BoneModel& model, const Bone* bone) {
  return bone == nullptr ? -1 : static_cast<int>(bone - model.bones);
}

}  // namespace

// The search takes the slots in order and gives up at the first absent one. With slot 1 empty,
// bone 2's list is not looked at and bone 3 has no parent; bone 1, ahead of the gap, is still
// found as the parent of bone 5. Slot 0 counts as the root by position, even when another bone
// lists it.
TEST(BonePoseTest, FindParentBoneSearchesListsUpToTheFirstAbsentSlot) {
  std::vector<std::int32_t> fullList(kMaxChildren, 31);  // 31 is absent in this model
  fullList.back() = 9;
  struct Case {
    const char* name;
    std::vector<BoneLayout> bones;
    int child;
    int expectedParent;  // -1 for none
  };
  const std::vector<Case> cases = {
      {"listed child", {{0, {2, 1}, {}}, {1, {}, {}}, {2, {}, {}}}, 1, 0},
      {"index 0 has none even when listed", {{0, {1}, {}}, {1, {0}, {}}}, 0, -1},
      {"first match wins", {{0, {2}, {}}, {1, {2}, {}}, {2, {}, {}}}, 2, 0},
      {"list ends at -1", {{0, {-1, 1}, {}}, {1, {}, {}}}, 1, -1},
      {"not listed anywhere", {{0, {}, {}}, {1, {}, {}}}, 1, -1},
      {"parent behind an empty slot", {{0, {}, {}}, {2, {3}, {}}, {3, {}, {}}}, 3, -1},
      {"parent before an empty slot", {{0, {}, {}}, {1, {5}, {}}, {5, {}, {}}}, 5, 1},
      {"32nd entry of a full list", {{0, {}, {}}, {1, fullList, {}}, {2, {}, {}}, {3, {}, {}},
                                     {4, {}, {}}, {5, {}, {}}, {6, {}, {}}, {7, {}, {}},
                                     {8, {}, {}}, {9, {}, {}}}, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = MakeModel(c.bones);
    EXPECT_EQ(SlotOf(*model, FindParentBone(model->bones[c.child])), c.expectedParent);
  }
}

// For a root, poseLocalRotation keeps the wanted matrix bit for bit, scale and translation
// included, while poseWorldRotation holds only its rotation.
TEST(BonePoseTest, RootStoresTheWantedMatrixUnreduced) {
  for (const Matrix4& wanted : {kTurnX, ScaledAndMoved(kTurnSkew)}) {
    auto model = ChainModel();
    SetBoneWorldRotation(model->bones[0], wanted);
    EXPECT_EQ(model->bones[0].poseLocalRotation, wanted);
    EXPECT_MATRIX_NEAR(model->bones[0].poseWorldRotation, Reorthonormalize(wanted),
                       kFloatRounding);
    // The children turn with the root's reduced rotation.
    EXPECT_MATRIX_NEAR(model->bones[2].poseWorldRotation, Reorthonormalize(wanted),
                       kPoseTolerance);
    // The unreduced matrix reaches the skin matrices.
    UpdateBoneTransforms(model->bones[0], nullptr);
    EXPECT_MATRIX_NEAR(model->bones[0].skinMatrix,
                       Multiply(Inverted(model->bones[0].bindWorld),
                                Multiply(wanted, model->bones[0].bindLocal)),
                       kFloatRounding);
  }
}

// With a parent, the stored rotation is relative: local x parent's world rotation must give the
// wanted one. When the parent and the wanted matrix are both kTurnY, the local rotation comes out
// as the identity.
TEST(BonePoseTest, ABoneWithAParentGetsTheWantedRotationWhateverTheParentsTurn) {
  struct Case {
    const char* name;
    Matrix4 rootTurn;
    Matrix4 parentTurn;
    Matrix4 wanted;
  };
  const Case cases[] = {
      {"parents at rest", Matrix4::Identity(), Matrix4::Identity(), kTurnX},
      {"parents turned", kTurnY, kTurnSkew, kTurnX},
      {"half turns", kHalfTurn, kHalfTurn, kTurnSkew},
      {"same as the parent", kTurnY, kTurnY, kTurnY},
      {"scaled and moved wanted matrix is reduced", kTurnX, kTurnY, ScaledAndMoved(kTurnSkew)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = ChainModel();
    // Set from the root down, because turning a bone later also turns what hangs below it.
    SetBoneWorldRotation(model->bones[0], c.rootTurn);
    SetBoneWorldRotation(model->bones[1], c.parentTurn);
    const Matrix4 wantedCopy = c.wanted;
    SetBoneWorldRotation(model->bones[2], c.wanted);
    // The reduction to a pure rotation must not happen in the caller's matrix.
    EXPECT_EQ(c.wanted, wantedCopy);
    EXPECT_MATRIX_NEAR(model->bones[1].poseWorldRotation, c.parentTurn, kPoseTolerance);
    EXPECT_MATRIX_NEAR(model->bones[2].poseWorldRotation, Reorthonormalize(c.wanted),
                       kPoseTolerance);
    // The stored local rotation is a pure rotation.
    EXPECT_MATRIX_NEAR(model->bones[2].poseLocalRotation,
                       Reorthonormalize(model->bones[2].poseLocalRotation), kFloatRounding);
  }
}

// A turn travels down only: bone 2's world rotation is worked out again from its unchanged local
// one. To give both bones a wanted world rotation, set the parent first.
TEST(BonePoseTest, SettingAParentAfterItsChildTurnsTheChild) {
  auto model = ChainModel();
  SetBoneWorldRotation(model->bones[2], kTurnX);
  const Matrix4 childLocal = model->bones[2].poseLocalRotation;
  SetBoneWorldRotation(model->bones[1], kTurnY);
  EXPECT_EQ(model->bones[2].poseLocalRotation, childLocal);
  EXPECT_MATRIX_NEAR(model->bones[2].poseWorldRotation,
                     Reorthonormalize(Multiply(childLocal, kTurnY)), kPoseTolerance);
  // Away from what the child wanted.
  EXPECT_GT(LargestDifference(model->bones[2].poseWorldRotation, kTurnX), 0.1f);
  // A sibling subtree keeps its rotation.
  EXPECT_EQ(model->bones[3].poseWorldRotation, Matrix4::Identity());
}

// The parent search ends at the gap, so bone 3's matrix is stored unreduced and is not made
// relative to bone 2. Walking down follows the lists instead of the slot order and does get past
// the gap.
TEST(BonePoseTest, ABoneWhoseParentSitsBehindAnEmptySlotIsPosedAsARoot) {
  // Slot 1 is empty; bone 3 hangs below bone 2.
  auto model = MakeModel({{0, {2}, {0.0f, 1.0f, 0.0f}},
                          {2, {3}, {1.0f, 0.0f, 0.0f}},
                          {3, {}, {1.0f, 0.0f, 0.0f}}});
  SetBoneWorldRotation(model->bones[2], kTurnY);
  const Matrix4 wanted = ScaledAndMoved(kTurnX);
  SetBoneWorldRotation(model->bones[3], wanted);
  EXPECT_EQ(model->bones[3].poseLocalRotation, wanted);
  EXPECT_MATRIX_NEAR(model->bones[3].poseWorldRotation, Reorthonormalize(wanted), kPoseTolerance);
  // Evaluation still reaches it through bone 2's list.
  UpdateBoneTransforms(model->bones[0], nullptr);
  EXPECT_NE(model->bones[3].skinMatrix, kUnwritten);
}

// At rest a bone's posed matrix is bindWorld x parent. The inverse of bindWorld in front cancels
// the first factor and leaves the parent matrix; a null parent acts as the identity.
TEST(BonePoseTest, BindPoseGivesTheParentMatrixEverywhere) {
  const Matrix4 world = Multiply(Multiply(Matrix4::Scaling(3.0f, 3.0f, 3.0f), kTurnY),
                                 Matrix4::Translation(10.0f, -4.0f, 6.0f));
  // The cast gives both list elements one type; a braced list of a Matrix4 pointer and a bare
  // nullptr would not compile.
  for (const Matrix4* parent : {&world, static_cast<const Matrix4*>(nullptr)}) {
    auto model = ChainModel();
    UpdateBoneTransforms(model->bones[0], parent);
    for (int slot = 0; slot < 4; ++slot) {
      SCOPED_TRACE(slot);
      EXPECT_MATRIX_NEAR(model->bones[slot].skinMatrix,
                         parent != nullptr ? *parent : Matrix4::Identity(), kPoseTolerance);
    }
  }
}

TEST(BonePoseTest, SkinMatricesFollowTheChainOfLocalAndBindTransforms) {
  auto model = ChainModel();
  SetBoneWorldRotation(model->bones[0], kTurnX);
  SetBoneWorldRotation(model->bones[1], kTurnSkew);
  SetBoneWorldRotation(model->bones[2], kTurnY);
  const Matrix4 world = Matrix4::Translation(1.0f, 2.0f, 3.0f);
  UpdateBoneTransforms(model->bones[0], &world);

  const Bone* b = model->bones;
  // The chain uses local rotations because the parent's turn already comes in through the matrix
  // on the right; with world rotations it would count twice.
  const Matrix4 m0 = Multiply(Multiply(b[0].poseLocalRotation, b[0].bindLocal), world);
  const Matrix4 m1 = Multiply(Multiply(b[1].poseLocalRotation, b[1].bindLocal), m0);
  const Matrix4 m2 = Multiply(Multiply(b[2].poseLocalRotation, b[2].bindLocal), m1);
  EXPECT_MATRIX_NEAR(b[2].skinMatrix, Multiply(Inverted(b[2].bindWorld), m2), kPoseTolerance);
  // A point of bone 2's joint lands where the posed chain puts it: the joint's bind position
  // through the skin matrix equals bone space's origin through m2.
  const Matrix4 joint = Multiply(Matrix4::Translation(b[2].bindWorld.m[3][0],
                                                      b[2].bindWorld.m[3][1],
                                                      b[2].bindWorld.m[3][2]),
                                 b[2].skinMatrix);
  // Row 3 of a translation times a matrix is the moved point, so only that row matters here.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(joint.m[3][axis], m2.m[3][axis], kPoseTolerance);
  }
}

// The offsets are zero and no pose is set, so a reached bone ends with the identity, which differs
// from the marker.
TEST(BonePoseTest, EvaluationWalksOnlyWhatTheListsReach) {
  // The 31 entries naming an absent slot are skipped without ending the list, unlike a -1, so the
  // last entry still leads to bone 2.
  std::vector<std::int32_t> fullList(kMaxChildren, 30);  // 30 is absent
  fullList.back() = 2;
  struct Case {
    const char* name;
    std::vector<BoneLayout> bones;
    std::vector<int> reached;
    std::vector<int> unreached;
  };
  const std::vector<Case> cases = {
      {"list beginning with -1 has no children", {{0, {-1, 1}, {}}, {1, {}, {}}}, {0}, {1}},
      {"32 values and no -1", {{0, {1}, {}}, {1, fullList, {}}, {2, {}, {}}}, {0, 1, 2}, {}},
      {"child naming an empty slot is skipped with what hangs below it",
       {{0, {2, 1}, {}}, {1, {}, {}}, {3, {}, {}}}, {0, 1}, {3}},
      {"unlisted present bone", {{0, {}, {}}, {1, {}, {}}}, {0}, {1}},
      {"no bone in slot 0", {{1, {2}, {}}, {2, {}, {}}}, {}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = MakeModel(c.bones);
    // Bone 2 (absent) would list 3 if it were walked.
    model->bones[2].children[0] = model->bones[2].present ? -1 : 3;
    // Starts at slot 0 even in the case where it is absent; nothing may be written then.
    UpdateBoneTransforms(model->bones[0], nullptr);
    for (int slot : c.reached) EXPECT_NE(model->bones[slot].skinMatrix, kUnwritten) << slot;
    for (int slot : c.unreached) EXPECT_EQ(model->bones[slot].skinMatrix, kUnwritten) << slot;
  }
}

// Bone 1 comes after the absent slot in the root's list and still turns. Bone 3 can be reached
// only through the absent slot and stays at the identity.
TEST(BonePoseTest, PropagationSkipsAbsentChildrenAndTheirSubtrees) {
  auto model = MakeModel({{0, {2, 1}, {}}, {1, {}, {}}, {3, {}, {}}});
  model->bones[2].children[0] = 3;  // never walked: slot 2 is empty
  SetBoneWorldRotation(model->bones[0], kTurnY);
  EXPECT_MATRIX_NEAR(model->bones[1].poseWorldRotation, kTurnY, kPoseTolerance);
  EXPECT_EQ(model->bones[2].poseWorldRotation, Matrix4::Identity());
  EXPECT_EQ(model->bones[3].poseWorldRotation, Matrix4::Identity());
}

// With the identity in place of the missing inverse, no pose and no parent, the skin matrix is
// just bindLocal, the move by (1, 2, 3).
TEST(BonePoseTest, ASingularBindWorldLeavesTheBonePlacedAsIfItWereTheIdentity) {
  auto model = MakeModel({{0, {}, {1.0f, 2.0f, 3.0f}}});
  model->bones[0].bindWorld = Matrix4{};
  UpdateBoneTransforms(model->bones[0], nullptr);
  EXPECT_EQ(model->bones[0].skinMatrix, Multiply(Matrix4::Identity(), model->bones[0].bindLocal));
}
