// The skeleton solver against the replay module's own skeletons: known bodies seen through a
// pinhole camera as landmarks, solved, and compared with the bodies they came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/SkeletonSolver.h"
#include "camera/testing/BodyLandmarks.h"
#include "replay/testing/TestMotions.h"
#include "tests/camera/BodyComparison.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kPositionToleranceMm = 1.0;  // the geometry is exact: only rounding is left
constexpr double kAngleToleranceDegrees = 0.5;
constexpr int kMomentsPerClip = 16;

double Distance(const nimodule::BodyPose& a, const nimodule::BodyPose& b, Joint joint) {
  return (a[joint].position - b[joint].position).norm();
}

nimodule::BodyPose Solve(const LandmarkFrame& frame) {
  SolvedBody solved;
  EXPECT_TRUE(SolveSkeleton(frame, ReplaySensorCamera(), solved));
  return solved.pose;
}

bool IsLimb(Joint joint) { return joint != Joint::Torso; }

// Positions and limb directions come back exactly; the torso's direction is the line from the
// hips to the neck, where a motion's spine joint may lean by a few tens of degrees.
TEST(SkeletonSolver, RecoversTheReplayModulesSkeletonsOfCmuClips) {
  for (const char* clipName : {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"}) {
    SCOPED_TRACE(clipName);
    ClipBodies clip;
    std::string error;
    ASSERT_TRUE(clip.Load(std::string(SORVELIN_BVH_SAMPLES) + "/" + clipName, error)) << error;
    int solvedMoments = 0;
    for (int moment = 0; moment < kMomentsPerClip; ++moment) {
      const double seconds = clip.Duration() * moment / kMomentsPerClip;
      SCOPED_TRACE(seconds);
      const nimodule::BodyPose body = clip.At(seconds);
      const LandmarkFrame frame = LandmarksOfBody(body, ReplaySensorCamera());
      if (!InView(frame, 640, 480)) continue;
      ++solvedMoments;
      const nimodule::BodyPose solved = Solve(frame);
      for (int j = 0; j < body::kJointCount; ++j) {
        EXPECT_LT(Distance(body, solved, static_cast<Joint>(j)), kPositionToleranceMm) << "joint " << j;
      }
      for (Joint joint : kDrivenJoints) {
        if (IsLimb(joint)) {
          EXPECT_LT(BoneAngle(body, solved, joint), kAngleToleranceDegrees);
        }
      }
      const replay::Vec3 spine = body[Joint::Neck].position -
                                 replay::Midpoint(body[Joint::LeftHip].position, body[Joint::RightHip].position);
      const replay::Vec3 up = solved[Joint::Torso].orientation * replay::Vec3(0, 1, 0);
      EXPECT_NEAR(up.dot(spine) / spine.norm(), 1.0, 1e-6);
      EXPECT_LT(BoneAngle(body, solved, Joint::Torso), 35.0);
    }
    EXPECT_GE(solvedMoments, kMomentsPerClip / 4);  // 01_01 walks out of the picture
  }
}

// Whole orientations, twist included, where the twist is plain: the T-pose gives the identity
// everywhere, and single turns of one joint give what the replay module reports.
TEST(SkeletonSolver, OrientationsMatchTheReplayModuleForSingleTurns) {
  struct Case {
    const char* name;
    const char* joint;
    double z, y, x;  // degrees, as the BVH channels take them
    std::vector<Joint> moved;
  };
  const Case cases[] = {
      {"T-pose", "", 0, 0, 0, {}},
      {"left arm raised", "LeftArm", 90, 0, 0, {Joint::LeftShoulder, Joint::LeftElbow}},
      {"right arm lowered", "RightArm", 80, 0, 0, {Joint::RightShoulder, Joint::RightElbow}},
      {"left arm forward", "LeftArm", 0, -90, 0, {Joint::LeftShoulder, Joint::LeftElbow}},
      {"left elbow bent forward", "LeftForeArm", 0, -90, 0, {Joint::LeftElbow}},
      {"right elbow bent forward", "RightForeArm", 0, 90, 0, {Joint::RightElbow}},
      {"left thigh forward", "LeftUpLeg", 0, 0, -90, {Joint::LeftHip, Joint::LeftKnee}},
      {"right knee bent back", "RightLeg", 0, 0, 90, {Joint::RightKnee}},
      {"body turned", "Hips", 0, 40, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipBodies clip;
    std::string error;
    ASSERT_TRUE(clip.LoadText(replay::TPoseBvh(c.joint, c.z, c.y, c.x), error)) << error;
    const nimodule::BodyPose body = clip.At(0.0);
    const nimodule::BodyPose solved = Solve(LandmarksOfBody(body, ReplaySensorCamera()));
    for (Joint joint : kDrivenJoints) {
      EXPECT_LT(RotationAngle(body, solved, joint), kAngleToleranceDegrees) << "joint " << static_cast<int>(joint);
    }
    for (Joint joint : c.moved) EXPECT_GT(RotationAngle(nimodule::BodyPose{}, solved, joint), 10.0);
  }
}

// The network may misjudge a person's size: the fit then places them nearer or farther, where
// the same picture results, and keeps their direction from the camera.
TEST(SkeletonSolver, DistanceFollowsTheSizeTheNetworkGives) {
  ClipBodies clip;
  std::string error;
  ASSERT_TRUE(clip.Load(std::string(SORVELIN_BVH_SAMPLES) + "/01_01.bvh", error)) << error;
  const nimodule::BodyPose body = clip.At(0.0);
  for (double scale : {0.8, 1.0, 1.25}) {
    SCOPED_TRACE(scale);
    const nimodule::BodyPose solved = Solve(LandmarksOfBody(body, ReplaySensorCamera(), scale));
    const replay::Vec3 expected = body[Joint::Torso].position * scale;
    EXPECT_LT((solved[Joint::Torso].position - expected).norm(), kPositionToleranceMm * scale);
  }
}

TEST(SkeletonSolver, PixelNoiseMovesTheDistanceLittle) {
  ClipBodies clip;
  std::string error;
  ASSERT_TRUE(clip.Load(std::string(SORVELIN_BVH_SAMPLES) + "/01_03.bvh", error)) << error;
  const nimodule::BodyPose body = clip.At(0.0);
  LandmarkFrame frame = LandmarksOfBody(body, ReplaySensorCamera());
  for (int i = 0; i < kLandmarkCount; ++i) {  // up to two pixels, the same every run
    frame.image[i].pixel += Eigen::Vector2d(std::sin(i * 1.7), std::cos(i * 2.3)) * 2.0;
  }
  const nimodule::BodyPose solved = Solve(frame);
  const double depth = body[Joint::Torso].position.z();
  EXPECT_LT(Distance(body, solved, Joint::Torso), 0.03 * depth);
}

// A joint whose landmarks the network does not see gets a confidence under one half, so that
// the program leaves its bone alone; the rest keep theirs.
TEST(SkeletonSolver, UnseenLandmarksGiveLowConfidences) {
  ClipBodies clip;
  std::string error;
  ASSERT_TRUE(clip.LoadText(replay::TPoseBvh("LeftForeArm", 0, -90, 0), error)) << error;
  const nimodule::BodyPose body = clip.At(0.0);
  LandmarkFrame frame = LandmarksOfBody(body, ReplaySensorCamera());
  frame.image[kLeftWrist].visibility = 0.2;
  frame.image[kRightKnee].visibility = 0.0;
  SolvedBody solved;
  ASSERT_TRUE(SolveSkeleton(frame, ReplaySensorCamera(), solved));
  auto position = [&](Joint joint) { return solved.positionConfidence[static_cast<int>(joint)]; };
  auto orientation = [&](Joint joint) { return solved.orientationConfidence[static_cast<int>(joint)]; };
  EXPECT_LT(position(Joint::LeftHand), 0.5f);
  EXPECT_LT(orientation(Joint::LeftElbow), 0.5f);
  EXPECT_LT(position(Joint::RightKnee), 0.5f);
  EXPECT_LT(orientation(Joint::RightHip), 0.5f);
  EXPECT_LT(orientation(Joint::RightKnee), 0.5f);
  for (Joint joint : {Joint::Torso, Joint::LeftShoulder, Joint::RightShoulder,
                          Joint::RightElbow, Joint::LeftHip, Joint::LeftKnee}) {
    EXPECT_GE(orientation(joint), 0.5f) << static_cast<int>(joint);
    EXPECT_GE(position(joint), 0.5f) << static_cast<int>(joint);
  }
  // Without the wrist the upper arm's twist follows the torso, as for a straight arm.
  EXPECT_LT(RotationAngle(nimodule::BodyPose{}, solved.pose, Joint::LeftShoulder), kAngleToleranceDegrees);
}

TEST(SkeletonSolver, RefusesFramesWithoutAPlaceableBody) {
  ClipBodies clip;
  std::string error;
  ASSERT_TRUE(clip.LoadText(replay::TPoseBvh(), error)) << error;
  const LandmarkFrame seen = LandmarksOfBody(clip.At(0.0), ReplaySensorCamera());
  struct Case {
    const char* name;
    LandmarkFrame frame;
  };
  std::vector<Case> cases;
  cases.push_back({"nobody found", seen});
  cases.back().frame.found = false;
  cases.push_back({"three landmarks seen", seen});
  for (int i = 3; i < kLandmarkCount; ++i) cases.back().frame.image[i].visibility = 0.4;
  cases.push_back({"behind the camera", seen});
  for (ImageLandmark& landmark : cases.back().frame.image) {
    landmark.pixel = Eigen::Vector2d(640, 480) - landmark.pixel;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolvedBody solved;
    solved.positionConfidence[0] = 0.25f;
    EXPECT_FALSE(SolveSkeleton(c.frame, ReplaySensorCamera(), solved));
    EXPECT_EQ(solved.positionConfidence[0], 0.25f);  // left as it was
  }
}

}  // namespace
