// Retargeting on its own: samples made by hand, models built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/BonePose.h"
#include "tests/support/MatrixAssertions.h"
#include "tests/tracking/JointModels.h"
#include "tracking/Retargeting.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// OpenNI's row-major orientation of a rotation given for row vectors (the transpose).
void SetOrientation(XnSkeletonJointTransformation& joint, const Matrix4& rotation, float confidence) {
  for (int r = 0; r < 3; ++r) {
    // Row and column swap here: m[0][1] is stored in elements[3], the first element of OpenNI's
    // second row.
    for (int c = 0; c < 3; ++c) joint.orientation.orientation.elements[3 * r + c] = rotation.m[c][r];
  }
  joint.orientation.fConfidence = confidence;
}

// A sample whose joints all have confidence 0.
JointSample EmptySample() { return JointSample{}; }

// Two different turns, so that a test using both can tell which one reached a bone.
const Matrix4 kTurn = RotationAboutAxis(0.2f, 1.0f, -0.4f, 0.9f);
const Matrix4 kOtherTurn = RotationAboutAxis(1.0f, 0.3f, 0.0f, -0.6f);

}  // namespace

TEST(RetargetingTest, OrientationIsTransposedIntoTheRowVectorConvention) {
  // Nine distinct values reveal any misplaced element: the second one, 2, must end up in m[1][0].
  // The identity further down is its own transpose and could not show a missing swap.
  const XnFloat counting[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Matrix4 expected = Matrix4::Identity();
  const float rows[3][3] = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}};
  // The fourth row and column stay those of the identity.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) expected.m[r][c] = rows[r][c];
  EXPECT_EQ(JointOrientationToMatrix(counting), expected);

  const XnFloat identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(JointOrientationToMatrix(identity), Matrix4::Identity());
}

TEST(RetargetingTest, EachJointDrivesTheBoneOfTheOtherSide) {
  struct Case {
    int slot;
    const char16_t* bone;
  };
  // Slots count the user's joints and names are the model's bones, so left and right swap: slot 3,
  // the user's left shoulder, drives the right shoulder. The slots left out are head, neck, hands
  // and feet, which have no bone in this model.
  const Case cases[] = {{2, u"XN_SKEL_TORSO"},          {3, u"XN_SKEL_RIGHT_SHOULDER"},
                        {4, u"XN_SKEL_RIGHT_ELBOW"},    {6, u"XN_SKEL_LEFT_SHOULDER"},
                        {7, u"XN_SKEL_LEFT_ELBOW"},     {9, u"XN_SKEL_RIGHT_HIP"},
                        {10, u"XN_SKEL_RIGHT_KNEE"},    {12, u"XN_SKEL_LEFT_HIP"},
                        {13, u"XN_SKEL_LEFT_KNEE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    // Each case needs a fresh model, since a pose left by the previous case would make undriven
    // bones differ from the identity.
    auto model = MakeJointModel();
    JointBoneMap map;
    ASSERT_EQ(BuildJointBoneMap(map, *model), S_OK);
    JointSample sample = EmptySample();
    // Every other joint has confidence 0, so a bone that turns does so because of this joint or
    // its parent.
    SetOrientation(sample.joints[c.slot], kTurn, 1.0f);
    ApplyJointSample(sample, map);
    Bone& driven = BoneNamed(*model, c.bone);
    EXPECT_MATRIX_NEAR(driven.poseWorldRotation, kTurn, kPoseTolerance);
    // Bones neither driven nor below the driven one keep the identity.
    for (int slot = 0; slot < kJointBoneCount; ++slot) {
      const Bone& other = model->bones[slot];
      // Looking one level up is enough for shoulders and hips, as nothing hangs below elbows and
      // knees. The torso has grandchildren, which is why it is left out separately.
      if (&other == &driven || FindParentBone(other) == &driven) continue;
      if (c.slot == 2) continue;  // the torso turns every bone with it
      EXPECT_MATRIX_NEAR(other.poseWorldRotation, Matrix4::Identity(), kFloatRounding);
    }
  }
}

TEST(RetargetingTest, OnlyConfidenceAboveOneHalfDrivesABone) {
  struct Case {
    const char* name;
    float confidence;
    bool driven;
  };
  // The limit is strict, so exactly 0.5 does not drive. NaN must fail as well: a test for greater
  // than one half is false for it, but the negated form, not at most one half, would let it
  // through.
  const Case cases[] = {{"one half", 0.5f, false},       {"just above", 0.51f, true},
                        {"just below", 0.49f, false},    {"full", 1.0f, true},
                        {"none", 0.0f, false},           {"negative", -1.0f, false},
                        {"not a number", kNaN, false},
                        {"infinite", std::numeric_limits<float>::infinity(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = MakeJointModel();
    JointBoneMap map;
    ASSERT_EQ(BuildJointBoneMap(map, *model), S_OK);
    // The user's left shoulder, slot 3: the model's right shoulder.
    JointSample sample = EmptySample();
    SetOrientation(sample.joints[3], kTurn, c.confidence);
    ApplyJointSample(sample, map);
    // A bone that is not driven stays at the identity it was built with.
    EXPECT_MATRIX_NEAR(map.rightShoulder->poseWorldRotation, c.driven ? kTurn : Matrix4::Identity(),
                       kPoseTolerance);
  }
}

TEST(RetargetingTest, TheTorsoGoesFirstAndASkippedLimbFollowsIt) {
  auto model = MakeJointModel();
  JointBoneMap map;
  ASSERT_EQ(BuildJointBoneMap(map, *model), S_OK);
  JointSample sample = EmptySample();
  SetOrientation(sample.joints[2], kTurn, 1.0f);        // torso
  // If the torso were applied after this shoulder, its turn would carry the shoulder along and
  // move it off the wanted rotation.
  SetOrientation(sample.joints[6], kOtherTurn, 1.0f);   // the user's right shoulder
  ApplyJointSample(sample, map);
  // Driven after the torso, the shoulder ends at its wanted rotation.
  EXPECT_MATRIX_NEAR(map.leftShoulder->poseWorldRotation, kOtherTurn, kPoseTolerance);
  // The elbow below it and the other, skipped shoulder keep their own rotation and turn along.
  EXPECT_MATRIX_NEAR(map.leftElbow->poseWorldRotation, kOtherTurn, kPoseTolerance);
  EXPECT_MATRIX_NEAR(map.rightShoulder->poseWorldRotation, kTurn, kPoseTolerance);
  // The unchanged local rotation shows that the world turn above comes from the torso alone and
  // was not written to this bone.
  EXPECT_MATRIX_NEAR(map.rightShoulder->poseLocalRotation, Matrix4::Identity(), kFloatRounding);
}

TEST(RetargetingTest, TheBodyPositionIsTheConfidentTorsoDividedByTen) {
  struct Case {
    const char* name;
    float confidence;
    float3 expected;
  };
  // Differs from the scaled position in every component, so a partial update of a rejected sample
  // would show.
  const float3 old{7.0f, 8.0f, 9.0f};
  // Each axis is only divided, with no sign change: 123 gives 12.3, -456 gives -45.6 and 2000
  // gives 200.
  const Case cases[] = {{"confident", 1.0f, {12.3f, -45.6f, 200.0f}},
                        {"one half keeps the old value", 0.5f, old},
                        {"just above one half", 0.51f, {12.3f, -45.6f, 200.0f}},
                        {"not a number keeps the old value", kNaN, old}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JointSample sample = EmptySample();
    sample.joints[kTorsoSlot].position.position = {123.0f, -456.0f, 2000.0f};
    // The position has a confidence of its own; the orientation's stays 0 here and must not
    // matter.
    sample.joints[kTorsoSlot].position.fConfidence = c.confidence;
    float3 body = old;
    TakeBodyPosition(sample, body);
    EXPECT_FLOAT_EQ(body.x, c.expected.x);
    EXPECT_FLOAT_EQ(body.y, c.expected.y);
    EXPECT_FLOAT_EQ(body.z, c.expected.z);
  }
}

TEST(RetargetingTest, TheSampleSlotsFollowOpenNIsFullProfile) {
  const XnSkeletonJoint expected[kJointSampleSlots] = {
      XN_SKEL_HEAD,        XN_SKEL_NECK,       XN_SKEL_TORSO,        XN_SKEL_LEFT_SHOULDER,
      XN_SKEL_LEFT_ELBOW,  XN_SKEL_LEFT_HAND,  XN_SKEL_RIGHT_SHOULDER, XN_SKEL_RIGHT_ELBOW,
      XN_SKEL_RIGHT_HAND,  XN_SKEL_LEFT_HIP,   XN_SKEL_LEFT_KNEE,    XN_SKEL_LEFT_FOOT,
      XN_SKEL_RIGHT_HIP,   XN_SKEL_RIGHT_KNEE, XN_SKEL_RIGHT_FOOT};
  // The joint numbers have gaps, for example 3 is followed by 6, so a slot cannot be turned into a
  // joint by adding a constant. Slot 3 holds joint 6, the left shoulder.
  const int values[kJointSampleSlots] = {1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24};
  for (int slot = 0; slot < kJointSampleSlots; ++slot) {
    EXPECT_EQ(kJointSampleJoints[slot], expected[slot]);
    // The names alone would still match if the header's numbering differed; this pins the numbers
    // too.
    EXPECT_EQ(static_cast<int>(kJointSampleJoints[slot]), values[slot]);
  }
}
