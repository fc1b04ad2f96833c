#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "replay/BodyMapping.h"
#include "replay/BuiltinDance.h"
#include "replay/Bvh.h"

using namespace replay;

namespace {

constexpr double kExact = 1e-9;

// A person in an exact T-pose facing +Z, CMU joint names, the feet on the floor (Y = 0):
// 80 units from the soles to the hips, 125 units tall.
const char* const kTPose = R"(HIERARCHY
ROOT Hips
{
  OFFSET 0 0 0
  CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation
  JOINT Spine
  {
    OFFSET 0 10 0
    CHANNELS 3 Zrotation Yrotation Xrotation
    JOINT Neck
    {
      OFFSET 0 20 0
      CHANNELS 3 Zrotation Yrotation Xrotation
      JOINT Head
      {
        OFFSET 0 5 0
        CHANNELS 3 Zrotation Yrotation Xrotation
        End Site
        {
          OFFSET 0 10 0
        }
      }
    }
    JOINT LeftArm
    {
      OFFSET 15 18 0
      CHANNELS 3 Zrotation Yrotation Xrotation
      JOINT LeftForeArm
      {
        OFFSET 25 0 0
        CHANNELS 3 Zrotation Yrotation Xrotation
        JOINT LeftHand
        {
          OFFSET 20 0 0
          CHANNELS 3 Zrotation Yrotation Xrotation
          End Site
          {
            OFFSET 10 0 0
          }
        }
      }
    }
    JOINT RightArm
    {
      OFFSET -15 18 0
      CHANNELS 3 Zrotation Yrotation Xrotation
      JOINT RightForeArm
      {
        OFFSET -25 0 0
        CHANNELS 3 Zrotation Yrotation Xrotation
        JOINT RightHand
        {
          OFFSET -20 0 0
          CHANNELS 3 Zrotation Yrotation Xrotation
          End Site
          {
            OFFSET -10 0 0
          }
        }
      }
    }
  }
  JOINT LeftUpLeg
  {
    OFFSET 10 0 0
    CHANNELS 3 Zrotation Yrotation Xrotation
    JOINT LeftLeg
    {
      OFFSET 0 -40 0
      CHANNELS 3 Zrotation Yrotation Xrotation
      JOINT LeftFoot
      {
        OFFSET 0 -40 0
        CHANNELS 3 Zrotation Yrotation Xrotation
        End Site
        {
          OFFSET 0 0 12
        }
      }
    }
  }
  JOINT RightUpLeg
  {
    OFFSET -10 0 0
    CHANNELS 3 Zrotation Yrotation Xrotation
    JOINT RightLeg
    {
      OFFSET 0 -40 0
      CHANNELS 3 Zrotation Yrotation Xrotation
      JOINT RightFoot
      {
        OFFSET 0 -40 0
        CHANNELS 3 Zrotation Yrotation Xrotation
        End Site
        {
          OFFSET 0 0 12
        }
      }
    }
  }
}
MOTION
Frames: 1
Frame Time: 0.0333333
0 80 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
)";

constexpr double kTPoseHeight = 125.0;

::testing::AssertionResult RotationNear(const Mat3& actual, const Mat3& expected, double tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!(std::fabs(actual(r, c) - expected(r, c)) <= tolerance)) {
        return ::testing::AssertionFailure()
               << "differ at (" << r << ", " << c << "): " << actual(r, c) << " vs "
               << expected(r, c);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The angle of a rotation, in degrees.
double AngleOf(const Mat3& rotation) {
  const double trace = rotation(0, 0) + rotation(1, 1) + rotation(2, 2);
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Mat3 FromRows(double a, double b, double c, double d, double e, double f, double g, double h,
              double i) {
  Mat3 m;
  const double values[9] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; ++k) m(k / 3, k % 3) = values[k];
  return m;
}

class TPoseMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ParseBvh(kTPose, motion_, error)) << error;
    PoseFromFrame(motion_, 0, pose_);
    ASSERT_TRUE(mapper_.Init(motion_.skeleton, pose_, BodyPlacement{}, error)) << error;
  }

  // The body with one joint's rotation channels set (degrees, in file order Z, Y, X).
  BodyPose Posed(const char* joint, double z, double y, double x) {
    const int index = motion_.skeleton.Find(joint);
    EXPECT_GE(index, 0);
    double* channels = motion_.values.data() + motion_.firstChannel[static_cast<std::size_t>(index)];
    channels[0] = z;
    channels[1] = y;
    channels[2] = x;
    PoseFromFrame(motion_, 0, pose_);
    BodyPose mapped;
    mapper_.Map(pose_, mapped);
    return mapped;
  }

  BvhMotion motion_;
  SkeletonPose pose_;
  BodyMapper mapper_;
};

}  // namespace

TEST_F(TPoseMapping, EveryOrientationIsTheIdentityInTheTPose) {
  BodyPose mapped;
  mapper_.Map(pose_, mapped);
  for (int i = 0; i < body::kJointCount; ++i) {
    SCOPED_TRACE(body::kJoints[static_cast<std::size_t>(i)].settingsName);
    EXPECT_TRUE(RotationNear(mapped.joints[i].orientation, Mat3::Identity(), kExact));
  }
}

TEST_F(TPoseMapping, PlacesTheBodyInFrontOfTheSensorAtItsHeight) {
  BodyPose mapped;
  mapper_.Map(pose_, mapped);
  const double scale = 1700.0 / kTPoseHeight;
  EXPECT_NEAR(mapper_.Scale(), scale, kExact);
  // Mirror off: the user's left is the sensor's +X; the feet on the floor 1 m below the sensor.
  EXPECT_NEAR(mapped[body::Joint::LeftShoulder].position.x(), 15 * scale, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::RightHand].position.x(), -60 * scale, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::LeftFoot].position.y(), -1000.0, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::Torso].position.z(), 2000.0, 1e-6);
  // Head in its middle, neck between the shoulders, torso halfway down to the hips.
  EXPECT_NEAR(mapped[body::Joint::Head].position.y(), -1000.0 + (80 + 35 + 5) * scale, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::Neck].position.y(), -1000.0 + (80 + 28) * scale, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::Neck].position.x(), 0.0, 1e-6);
  EXPECT_NEAR(mapped[body::Joint::Torso].position.y(), -1000.0 + (80 + 14) * scale, 1e-6);
}

TEST_F(TPoseMapping, ARaisedRightArmTurnsItsShoulderAndElbow) {
  // The actor's right arm from pointing to -X (BVH) straight up: -90 degrees about Z.
  const BodyPose mapped = Posed("RightArm", -90, 0, 0);
  // The sensor's frame flips Z, which leaves a turn about Z as it is: the arm's local X axis (in
  // the T-pose the sensor's +X, along the arm towards the body) now points down.
  const Mat3 expected = FromRows(0, 1, 0, -1, 0, 0, 0, 0, 1);
  EXPECT_TRUE(RotationNear(mapped[body::Joint::RightShoulder].orientation, expected, kExact));
  EXPECT_TRUE(RotationNear(mapped[body::Joint::RightElbow].orientation, expected, kExact));
  EXPECT_TRUE(RotationNear(mapped[body::Joint::LeftShoulder].orientation, Mat3::Identity(), kExact));
  const double scale = mapper_.Scale();
  const Vec3 shoulder = mapped[body::Joint::RightShoulder].position;
  const Vec3 hand = mapped[body::Joint::RightHand].position;
  EXPECT_NEAR(hand.x(), shoulder.x(), 1e-6);
  EXPECT_NEAR(hand.y() - shoulder.y(), 45 * scale, 1e-6);
}

TEST_F(TPoseMapping, AReachTowardTheSensorComesCloser) {
  // The left arm swung to the actor's front (+Z in BVH): -90 degrees about Y.
  const BodyPose mapped = Posed("LeftArm", 0, -90, 0);
  const double scale = mapper_.Scale();
  const Vec3 shoulder = mapped[body::Joint::LeftShoulder].position;
  const Vec3 hand = mapped[body::Joint::LeftHand].position;
  EXPECT_NEAR(shoulder.z() - hand.z(), 45 * scale, 1e-6);
  // Q -> F Q F: a turn of -90 degrees about Y becomes +90 degrees about Y.
  EXPECT_TRUE(RotationNear(mapped[body::Joint::LeftShoulder].orientation, RotationY(Radians(90)), kExact));
}

TEST_F(TPoseMapping, MirroringFlipsXAndReflectsOrientations) {
  const BodyPose mapped = Posed("RightArm", -90, 0, 0);
  const BodyPose mirrored = Mirrored(mapped);
  const Vec3 p = mapped[body::Joint::RightHand].position;
  const Vec3 q = mirrored[body::Joint::RightHand].position;
  EXPECT_DOUBLE_EQ(q.x(), -p.x());
  EXPECT_DOUBLE_EQ(q.y(), p.y());
  EXPECT_DOUBLE_EQ(q.z(), p.z());
  // The same raise seen in a mirror is a turn the other way about Z.
  EXPECT_TRUE(RotationNear(mirrored[body::Joint::RightShoulder].orientation,
                           FromRows(0, -1, 0, 1, 0, 0, 0, 0, 1), kExact));
}

TEST(BodyMappingTest, NamesTheJointItCannotFind) {
  BvhMotion motion;
  std::string error;
  std::string text = kTPose;
  text.replace(text.find("LeftForeArm"), 11, "LeftLowerArm");
  ASSERT_TRUE(ParseBvh(text, motion, error)) << error;
  SkeletonPose pose;
  PoseFromFrame(motion, 0, pose);
  BodyMapper mapper;
  EXPECT_FALSE(mapper.Init(motion.skeleton, pose, BodyPlacement{}, error));
  EXPECT_EQ(error, "no joint for left_elbow (looked for LeftForeArm, LeftLowArm, LeftElbow)");
}

TEST(BodyMappingTest, CapturesMapWithTheirRestPoseNearlyUnturned) {
  // In a capture's rest pose (all channels zero) the arms and spine lie close to the T-pose;
  // the legs stand a little apart, which shows as a small turn of hips and knees.
  struct Case {
    const char* file;
    double armsAndSpineDegrees;
    double legsDegrees;
  };
  const Case cases[] = {{"01_01.bvh", 6.0, 21.0}, {"Boxing_Toes.bvh", 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(SORVELIN_BVH_SAMPLES) + "/" + c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels is not installed";
    BvhMotion motion;
    std::string error;
    ASSERT_TRUE(ReadBvhFile(path, motion, error)) << error;
    SkeletonPose pose;
    PoseFromFrame(motion, 0, pose);
    BodyMapper mapper;
    ASSERT_TRUE(mapper.Init(motion.skeleton, pose, BodyPlacement{}, error)) << error;
    SkeletonPose rest;
    SetRestPose(motion.skeleton, rest);
    BodyPose mapped;
    mapper.Map(rest, mapped);
    for (body::Joint joint : {body::Joint::Torso, body::Joint::LeftShoulder, body::Joint::LeftElbow,
                            body::Joint::RightShoulder, body::Joint::RightElbow}) {
      SCOPED_TRACE(body::JointSettingsName(joint));
      EXPECT_LT(AngleOf(mapped[joint].orientation), c.armsAndSpineDegrees);
    }
    for (body::Joint joint : {body::Joint::LeftHip, body::Joint::LeftKnee, body::Joint::RightHip,
                            body::Joint::RightKnee}) {
      SCOPED_TRACE(body::JointSettingsName(joint));
      EXPECT_LT(AngleOf(mapped[joint].orientation), c.legsDegrees);
    }
    // Scaled to about 1.7 m: the head well above the feet.
    const double height = mapped[body::Joint::Head].position.y() - mapped[body::Joint::LeftFoot].position.y();
    EXPECT_GT(height, 1300.0);
    EXPECT_LT(height, 1700.0);
  }
}

TEST(BodyMappingTest, TheBuiltInDanceLoopsSeamlesslyOnItsOwnSkeleton) {
  BuiltinDance dance;
  SkeletonPose pose;
  dance.Sample(0.0, pose);
  BodyMapper mapper;
  std::string error;
  ASSERT_TRUE(mapper.Init(dance.GetSkeleton(), pose, BodyPlacement{}, error)) << error;
  BodyPose start, end, mid;
  mapper.Map(pose, start);
  dance.Sample(BuiltinDance::kLoopSeconds - 1e-6, pose);
  mapper.Map(pose, end);
  for (int i = 0; i < body::kJointCount; ++i) {
    SCOPED_TRACE(body::kJoints[static_cast<std::size_t>(i)].settingsName);
    EXPECT_NEAR(start.joints[i].position.x(), end.joints[i].position.x(), 0.1);
    EXPECT_NEAR(start.joints[i].position.y(), end.joints[i].position.y(), 0.1);
    EXPECT_TRUE(RotationNear(start.joints[i].orientation, end.joints[i].orientation, 1e-4));
  }
  // It does dance: halfway through, the arms are elsewhere.
  dance.Sample(2.5, pose);
  mapper.Map(pose, mid);
  EXPECT_GT(AngleOf(mid[body::Joint::LeftShoulder].orientation.transpose() *
                    start[body::Joint::LeftShoulder].orientation),
            20.0);
}
