// The calibrated user's skeleton on exact landmarks of known bodies: depth from the measured
// lengths where the network gives none or the wrong one, the facing kept against swapped labels
// and followed through a real turn, the camera's tilt held from the calibration, and the
// smoothing of a held pose.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/BodyTracker.h"
#include "camera/testing/BodyLandmarks.h"
#include "replay/testing/TestMotions.h"
#include "tests/camera/BodyComparison.h"
#include "tests/camera/PoseBodies.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kRate = 30.0;  // pictures a second

nimodule::BodyPose TurnedBody(const char* joint, double z, double y, double x) {
  ClipBodies clip;
  std::string error;
  EXPECT_TRUE(clip.LoadText(replay::TPoseBvh(joint, z, y, x), error)) << error;
  return clip.At(0.0);
}

// What the network would give for the body, its own depth scaled by depthScale (0: flat, -1:
// reversed) about the hips, its size by size.
SolvedBody Seen(const nimodule::BodyPose& body, double depthScale = 1.0, double size = 1.0) {
  LandmarkFrame frame = LandmarksOfBody(body, ReplaySensorCamera(), size);
  for (Eigen::Vector3d& point : frame.world) point.z() *= depthScale;
  SolvedBody seen;
  EXPECT_TRUE(SolveSkeleton(frame, ReplaySensorCamera(), seen));
  return seen;
}

void CalibrateOn(BodyTracker& tracker, const nimodule::BodyPose& body, int pictures = 5) {
  for (int i = 0; i < pictures; ++i) tracker.Measure(Seen(body, 0.0));
  ASSERT_TRUE(tracker.Calibrate());
}

bool LeftOnTheLeft(const nimodule::BodyPose& pose) {
  return pose[Joint::LeftShoulder].position.x() > pose[Joint::RightShoulder].position.x();
}

TEST(BodyTracker, LimbsTakeTheirDepthFromTheMeasuredLengths) {
  struct Case {
    const char* name;
    const char* joint;
    double z, y, x;
    bool reversedToo;  // a limit tells the places apart when the network's depth is reversed
  };
  const Case cases[] = {
      {"left arm forward", "LeftArm", 0, -45, 0, false},
      {"left elbow bent forward", "LeftForeArm", 0, -60, 0, true},
      {"right elbow bent forward", "RightForeArm", 0, 70, 0, true},
      {"left thigh forward", "LeftUpLeg", 0, 0, -50, false},
      {"right knee bent back", "RightLeg", 0, 0, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nimodule::BodyPose body = TurnedBody(c.joint, c.z, c.y, c.x);
    // The network's depth the right way but a third of what it is, then the wrong way.
    for (double depthScale : {0.3, -1.0}) {
      if (depthScale < 0 && !c.reversedToo) continue;
      SCOPED_TRACE(depthScale);
      BodyTracker tracker;
      CalibrateOn(tracker, TurnedBody("", 0, 0, 0));
      const SolvedBody seen = Seen(body, depthScale);
      const nimodule::BodyPose tracked = tracker.Track(seen, 1.0).pose;
      for (Joint joint : kDrivenJoints) {
        if (joint == Joint::Torso) continue;
        // Reversed, the network misplaces the whole body in depth too, and the lengths with it.
        EXPECT_LT(BoneAngle(body, tracked, joint), depthScale > 0 ? 6.0 : 10.0) << "joint " << body::IndexOf(joint);
      }
    }
  }
  // Before calibration the network's depth stands.
  BodyTracker uncalibrated;
  const nimodule::BodyPose bent = TurnedBody("LeftForeArm", 0, -60, 0);
  EXPECT_GT(BoneAngle(bent, uncalibrated.Track(Seen(bent, 0.3), 1.0).pose, Joint::LeftElbow), 30.0);
}

TEST(BodyTracker, CalibrationLeavesOutPicturesThatHideALimb) {
  BodyTracker tracker;
  SolvedBody hidden = Seen(PosedBody({}, {}));
  hidden.seen.landmarks.image[kRightWrist].visibility = 0.1;
  tracker.Measure(hidden);
  EXPECT_FALSE(tracker.Calibrate());
  EXPECT_FALSE(tracker.IsCalibrated());
  tracker.Measure(hidden);
  tracker.Measure(Seen(PosedBody({}, {})));
  ASSERT_TRUE(tracker.Calibrate());
  const nimodule::BodyPose body = PosedBody({}, {});
  EXPECT_NEAR(tracker.Measures()->forearm[1], (body[Joint::RightHand].position - body[Joint::RightElbow].position).norm(),
              1.0);
}

TEST(BodyTracker, ALengthTheRayOutreachesGrowsSlowly) {
  BodyTracker tracker;
  CalibrateOn(tracker, TurnedBody("", 0, 0, 0));
  const double measured = tracker.Measures()->forearm[0];
  // The network now takes the person for a tenth larger, so farther: every bone looks longer.
  const SolvedBody larger = Seen(TurnedBody("", 0, 0, 0), 1.0, 1.1);
  const nimodule::BodyPose first = tracker.Track(larger, 1.0).pose;
  const double afterOne = tracker.Measures()->forearm[0];
  EXPECT_GT(afterOne, measured * 1.001);
  EXPECT_LT(afterOne, measured * 1.01);
  // The ray's nearest point: square to the ray, nearly across the view.
  EXPECT_LT(BoneAngle(TurnedBody("", 0, 0, 0), first, Joint::LeftElbow), 12.0);
  for (int i = 1; i < 300; ++i) tracker.Track(larger, 1.0 + i / kRate);
  EXPECT_NEAR(tracker.Measures()->forearm[0], measured * 1.1, measured * 0.02);
}

TEST(BodyTracker, FacingTheCameraLeftStaysLeftWhateverTheLabels) {
  struct Case {
    double turn;
    bool labelsSwapped;
  };
  const Case cases[] = {{0, true}, {30, true}, {-30, true}, {45, true}, {-45, true}, {45, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    SCOPED_TRACE(c.labelsSwapped);
    BodyTracker tracker;
    CalibrateOn(tracker, PosedBody({}, {}));
    const nimodule::BodyPose body = PosedBody({0, -80, 0}, {0, -80, 0}, c.turn);
    SolvedBody seen = Seen(body);
    if (c.labelsSwapped) {
      LandmarkFrame frame = seen.seen.landmarks;
      SwapUpperSides(frame);
      SwapLowerSides(frame);
      ASSERT_TRUE(SolveSkeleton(frame, ReplaySensorCamera(), seen));
    }
    const nimodule::BodyPose tracked = tracker.Track(seen, 1.0).pose;
    EXPECT_TRUE(LeftOnTheLeft(tracked));
    EXPECT_LT(BoneAngle(body, tracked, Joint::LeftHip), 3.0);
  }
}

TEST(BodyTracker, TheFacingTurnsOnlyThroughSideOn) {
  BodyTracker tracker;
  CalibrateOn(tracker, PosedBody({}, {}));
  double seconds = 1.0;
  auto track = [&](double turn) {
    seconds += 1.0 / kRate;
    return tracker.Track(Seen(PosedBody({0, -80, 0}, {0, -80, 0}, turn)), seconds).pose;
  };
  // A body that turns round, 5 degrees a picture, the labels always right.
  for (double turn = 0; turn <= 180; turn += 5) track(turn);
  for (int i = 0; i < 15; ++i) track(180);
  EXPECT_FALSE(tracker.UserFacing().TowardCamera());
  EXPECT_FALSE(LeftOnTheLeft(track(180)));  // the left shoulder is on the camera's left now
  // Back again.
  for (double turn = 180; turn >= 0; turn -= 5) track(turn);
  for (int i = 0; i < 15; ++i) track(0);
  EXPECT_TRUE(tracker.UserFacing().TowardCamera());
  EXPECT_TRUE(LeftOnTheLeft(track(0)));
}

TEST(BodyTracker, TheCamerasTiltFromCalibrationGivesTheRoomsUp) {
  const Eigen::Matrix3d tilt = replay::RotationX(replay::Radians(12)) * replay::RotationZ(replay::Radians(-5));
  auto tilted = [&](nimodule::BodyPose body) {
    for (nimodule::JointState& joint : body.joints) {
      joint.position = tilt * joint.position;
      joint.orientation = tilt * joint.orientation;
    }
    return body;
  };
  BodyTracker tracker;
  for (int i = 0; i < 5; ++i) tracker.Measure(Seen(tilted(PosedBody({}, {}))));
  ASSERT_TRUE(tracker.Calibrate());
  EXPECT_LT(Degrees(Eigen::AngleAxisd(tracker.CameraToRoom() * tilt).angle()), 1.0);
  const nimodule::BodyPose body = TurnedBody("LeftForeArm", 0, -60, 0);
  const nimodule::BodyPose tracked = tracker.Track(Seen(tilted(body)), 1.0).pose;
  for (Joint joint : kDrivenJoints) EXPECT_LT(BoneAngle(body, tracked, joint), 6.0) << "joint " << body::IndexOf(joint);
  // A person who was not upright leaves the camera as it is.
  EXPECT_TRUE(LevelFromUp(Eigen::Vector3d(0, 1, 1)).isIdentity());
}

TEST(BodyTracker, AHeldPoseStopsJittering) {
  auto jitter = [](const BoneFilterSettings& filter) {
    BodyTracker tracker(filter);
    CalibrateOn(tracker, PosedBody({}, {}));
    const nimodule::BodyPose body = PosedBody({20, 60, 20}, {-30, 90, 0});
    std::vector<double> turns;
    std::optional<nimodule::BodyPose> last;
    unsigned noise = 12345;
    for (int i = 0; i < 90; ++i) {
      LandmarkFrame frame = LandmarksOfBody(body, ReplaySensorCamera());
      for (ImageLandmark& landmark : frame.image) {
        for (int axis = 0; axis < 2; ++axis) {
          noise = noise * 1103515245u + 12345u;
          landmark.pixel[axis] += ((noise >> 16) % 1000) / 1000.0 - 0.5;  // up to half a pixel
        }
      }
      SolvedBody seen;
      EXPECT_TRUE(SolveSkeleton(frame, ReplaySensorCamera(), seen));
      const nimodule::BodyPose tracked = tracker.Track(seen, 1.0 + i / kRate).pose;
      if (last && i > 30) {
        for (Joint joint : kDrivenJoints) {
          const Eigen::Vector3d a = (*last)[joint].orientation * CanonicalAxis(joint);
          const Eigen::Vector3d b = tracked[joint].orientation * CanonicalAxis(joint);
          turns.push_back(Degrees(std::acos(std::clamp(a.dot(b), -1.0, 1.0))));
        }
      }
      last = tracked;
    }
    std::sort(turns.begin(), turns.end());
    return turns[turns.size() / 2];
  };
  BoneFilterSettings none;
  none.minCutoff = 1e6f;
  EXPECT_LT(jitter({}), 0.5 * jitter(none));
}

}  // namespace
