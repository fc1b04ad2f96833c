/*
 * Pins down the tables that describe the fifteen body joints: their OpenNI values, their two kinds
 * of name, their parents, their mirror twins and whether they drive a model. The first two tests
 * look joints up in both directions and then try keys that must find nothing. The third walks the
 * hierarchy and compares both sides of the body, and the last fixes which joints are driving. The
 * tests share no state, and the loops over body::kAllJoints name the joint in a failure by its
 * settings name.
 */
#include <gtest/gtest.h>

#include <XnTypes.h>

#include <string>

#include "body/Joints.h"

namespace {

using body::Joint;

TEST(JointsTest, EachJointCarriesOpenNisValueAndItsNames) {
  const struct {
    Joint joint;
    XnSkeletonJoint openNi;
    const char* settingsName;
    const char* boneName;
  } cases[] = {
      {Joint::Head, XN_SKEL_HEAD, "head", "XN_SKEL_HEAD"},
      {Joint::Neck, XN_SKEL_NECK, "neck", "XN_SKEL_NECK"},
      {Joint::Torso, XN_SKEL_TORSO, "torso", "XN_SKEL_TORSO"},
      {Joint::LeftShoulder, XN_SKEL_LEFT_SHOULDER, "left_shoulder", "XN_SKEL_LEFT_SHOULDER"},
      {Joint::LeftElbow, XN_SKEL_LEFT_ELBOW, "left_elbow", "XN_SKEL_LEFT_ELBOW"},
      {Joint::LeftHand, XN_SKEL_LEFT_HAND, "left_hand", "XN_SKEL_LEFT_HAND"},
      {Joint::RightShoulder, XN_SKEL_RIGHT_SHOULDER, "right_shoulder", "XN_SKEL_RIGHT_SHOULDER"},
      {Joint::RightElbow, XN_SKEL_RIGHT_ELBOW, "right_elbow", "XN_SKEL_RIGHT_ELBOW"},
      {Joint::RightHand, XN_SKEL_RIGHT_HAND, "right_hand", "XN_SKEL_RIGHT_HAND"},
      {Joint::LeftHip, XN_SKEL_LEFT_HIP, "left_hip", "XN_SKEL_LEFT_HIP"},
      {Joint::LeftKnee, XN_SKEL_LEFT_KNEE, "left_knee", "XN_SKEL_LEFT_KNEE"},
      {Joint::LeftFoot, XN_SKEL_LEFT_FOOT, "left_foot", "XN_SKEL_LEFT_FOOT"},
      {Joint::RightHip, XN_SKEL_RIGHT_HIP, "right_hip", "XN_SKEL_RIGHT_HIP"},
      {Joint::RightKnee, XN_SKEL_RIGHT_KNEE, "right_knee", "XN_SKEL_RIGHT_KNEE"},
      {Joint::RightFoot, XN_SKEL_RIGHT_FOOT, "right_foot", "XN_SKEL_RIGHT_FOOT"},
  };
  // A joint added to the enumeration and counted in kJointCount fails here until it gets a row of
  // its own.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(body::kJointCount));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boneName);
    EXPECT_EQ(body::OpenNiJoint(c.joint), c.openNi);
    EXPECT_EQ(body::JointSettingsName(c.joint), c.settingsName);
    EXPECT_EQ(body::JointBoneName(c.joint), c.boneName);
    EXPECT_EQ(body::JointFromOpenNi(c.openNi), c.joint);
    EXPECT_EQ(body::JointFromSettingsName(c.settingsName), c.joint);
    EXPECT_EQ(body::JointFromBoneName(c.boneName), c.joint);
  }
}

// The lookups are exact and case-sensitive: "head" finds a joint but "Head" does not. OpenNI's
// wrist and waist are real joint values, yet they lie outside this set and must give an empty
// result too.
TEST(JointsTest, NamesAndValuesOutsideTheFifteenFindNoJoint) {
  EXPECT_FALSE(body::JointFromOpenNi(XN_SKEL_WAIST));
  EXPECT_FALSE(body::JointFromOpenNi(XN_SKEL_LEFT_WRIST));
  EXPECT_FALSE(body::JointFromOpenNi(0));
  EXPECT_FALSE(body::JointFromSettingsName("Head"));
  EXPECT_FALSE(body::JointFromSettingsName(""));
  EXPECT_FALSE(body::JointFromBoneName("XN_SKEL_LEFT_WRIST"));
  EXPECT_FALSE(body::JointFromBoneName("xn_skel_head"));
}

TEST(JointsTest, ParentsLeadToTheTorsoAndTwinsCrossTheBody) {
  for (Joint joint : body::kAllJoints) {
    SCOPED_TRACE(std::string(body::JointSettingsName(joint)));
    Joint walk = joint;
    // The step limit ends the walk if the parents ever form a cycle, so the mistake fails the
    // check below instead of hanging. RightHip needs one step, and the torso itself none.
    for (int step = 0; step < body::kJointCount && walk != Joint::Torso; ++step) {
      walk = body::ParentOf(walk);
    }
    EXPECT_EQ(walk, Joint::Torso);
    const Joint twin = body::TwinOf(joint);
    if (body::SideOf(joint) == body::Side::Middle) {
      EXPECT_EQ(twin, joint);
    } else {
      // The twin's name is the joint's with the side swapped, and its parent is the twin of
      // the joint's parent.
      std::string name(body::JointSettingsName(joint));
      const bool left = name.starts_with("left_");
      // The prefixes differ in length, 5 characters for "left_" and 6 for "right_": "left_knee"
      // keeps "knee" and becomes "right_knee".
      name = (left ? "right_" : "left_") + name.substr(left ? 5 : 6);
      EXPECT_EQ(body::JointSettingsName(twin), name);
      EXPECT_EQ(body::ParentOf(twin), body::TwinOf(body::ParentOf(joint)));
    }
  }
  EXPECT_EQ(body::ParentOf(Joint::LeftElbow), Joint::LeftShoulder);
  EXPECT_EQ(body::ParentOf(Joint::Head), Joint::Neck);
  EXPECT_EQ(body::ParentOf(Joint::RightHip), Joint::Torso);
}

TEST(JointsTest, NineJointsDriveAModel) {
  int driving = 0;
  for (Joint joint : body::kAllJoints) driving += body::DrivesModel(joint) ? 1 : 0;
  // The count and the six exclusions below work together: with fifteen joints, nine driving and
  // these six not, the driving set is exactly the other nine.
  EXPECT_EQ(driving, 9);
  for (Joint joint : {Joint::Head, Joint::Neck, Joint::LeftHand, Joint::RightHand,
                      Joint::LeftFoot, Joint::RightFoot}) {
    EXPECT_FALSE(body::DrivesModel(joint)) << body::JointSettingsName(joint);
  }
}

}  // namespace
