// The dancers mirror the person: the replayed actor's right arm, raised or reaching toward the
// sensor, reaches the bundled dancers as their arm on the viewer's right (+x), raised or coming
// toward the viewer (-z), through the real OpenNI session and retargeting.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/Application.h"
#include "model/BonePose.h"
#include "model/ModelLoader.h"
#include "replay/testing/ReplayInstallation.h"
#include "replay/testing/TestMotions.h"
#include "tracking/Retargeting.h"
#include "tracking/SensorSession.h"

namespace {

struct JointPositions {
  float3 shoulder;
  float3 hand;
};

// One dancer's arms: on the viewer's right (the model's left, +x) and on the viewer's left.
struct DancerArms {
  JointPositions viewerRight;
  JointPositions viewerLeft;
};

const char* const kDancers[3] = {SORVELIN_CONTENT_FOLDER "/Aria.vks",
                                 SORVELIN_CONTENT_FOLDER "/Tock.vks",
                                 SORVELIN_CONTENT_FOLDER "/Bumble.vks"};

// Where a bone's joint stands in the current pose, in model space.
float3 PosedJoint(BoneModel& model, const char16_t* name) {
  Bone* bone = FindBoneByName(model, name);
  EXPECT_NE(bone, nullptr);
  // The joint is the bone-space origin: its bind position is bindWorld's translation.
  const float3 bind{bone->bindWorld.m[3][0], bone->bindWorld.m[3][1], bone->bindWorld.m[3][2]};
  const Matrix4& skin = bone->skinMatrix;
  return float3{
      bind.x * skin.m[0][0] + bind.y * skin.m[1][0] + bind.z * skin.m[2][0] + skin.m[3][0],
      bind.x * skin.m[0][1] + bind.y * skin.m[1][1] + bind.z * skin.m[2][1] + skin.m[3][1],
      bind.x * skin.m[0][2] + bind.y * skin.m[1][2] + bind.z * skin.m[2][2] + skin.m[3][2]};
}

class MirroringTest : public ::testing::Test {
 protected:
  // Plays a one-frame motion until the user is tracked and returns the posed arms of the three
  // bundled dancers.
  void Track(const std::string& motion, DancerArms (&arms)[3]) {
    const std::string bvhPath = ::testing::TempDir() + "mirroring_" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                ".bvh";
    std::ofstream(bvhPath) << motion;
    replay::ReplayInstallation installation(
        "[motion]\nfile = " + bvhPath +
        "\n[sensor]\npacing = freerun\n[user]\nappear = 1f\npose_delay = 1f\n"
        "calibration_time = 1f\n");
    ASSERT_EQ(OpenSensorSession(), 0);

    Application application;
    std::unique_ptr<BoneModel>* slots[3] = {&application.centerModel, &application.leftModel,
                                            &application.rightModel};
    for (int i = 0; i < 3; ++i) {
      *slots[i] = std::make_unique<BoneModel>();
      ASSERT_EQ(LoadBoneModel(nullptr, ToUtf16(kDancers[i]), **slots[i]), S_OK);
    }
    ASSERT_EQ(BuildJointBoneMap(application.centerJoints, *application.centerModel), S_OK);
    ASSERT_EQ(BuildJointBoneMap(application.leftJoints, *application.leftModel), S_OK);
    ASSERT_EQ(BuildJointBoneMap(application.rightJoints, *application.rightModel), S_OK);

    for (int frame = 0; frame < 100 && application.trackingState != SkeletonTracked; ++frame) {
      UpdateTracking(application);
    }
    CloseSensorSession();
    ASSERT_EQ(application.trackingState, SkeletonTracked);

    for (int i = 0; i < 3; ++i) {
      BoneModel& model = **slots[i];
      const Matrix4 identity = Matrix4::Identity();
      UpdateBoneTransforms(model.bones[0], &identity);
      arms[i].viewerRight = {PosedJoint(model, u"XN_SKEL_LEFT_SHOULDER"),
                             PosedJoint(model, u"XN_SKEL_LEFT_HAND")};
      arms[i].viewerLeft = {PosedJoint(model, u"XN_SKEL_RIGHT_SHOULDER"),
                            PosedJoint(model, u"XN_SKEL_RIGHT_HAND")};
    }
  }
};

}  // namespace

TEST_F(MirroringTest, RaisedRightArmIsTheArmOnTheViewersRight) {
  DancerArms dancers[3];
  Track(replay::TPoseBvh("RightArm", -90, 0, 0), dancers);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kDancers[i]);
    const JointPositions& right = dancers[i].viewerRight;
    const JointPositions& left = dancers[i].viewerLeft;
    EXPECT_GT(right.shoulder.x, 0.0f);
    EXPECT_GT(right.hand.y, right.shoulder.y + 10.0f) << "the arm on the viewer's right is raised";
    EXPECT_NEAR(right.hand.x, right.shoulder.x, 8.0f);
    // The other arm still points straight out to the viewer's left.
    EXPECT_LT(left.hand.x, left.shoulder.x - 10.0f);
    EXPECT_NEAR(left.hand.y, left.shoulder.y, 5.0f);
  }
}

TEST_F(MirroringTest, ReachTowardTheSensorComesTowardTheViewer) {
  DancerArms dancers[3];
  Track(replay::TPoseBvh("RightArm", 0, 90, 0), dancers);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kDancers[i]);
    const JointPositions& right = dancers[i].viewerRight;
    const JointPositions& left = dancers[i].viewerLeft;
    // The camera looks along +z: toward the viewer is -z.
    EXPECT_LT(right.hand.z, right.shoulder.z - 10.0f) << "the reach comes toward the viewer";
    EXPECT_NEAR(right.hand.x, right.shoulder.x, 8.0f);
    EXPECT_NEAR(left.hand.z, left.shoulder.z, 5.0f);
  }
}
