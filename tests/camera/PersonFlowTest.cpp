// The user's flow from what the camera sees: bodies fed picture by picture at 30 a second.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera/PersonFlow.h"
#include "tests/camera/PoseBodies.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kPeriod = 1.0 / 30.0;

class RecordedEvents : public FlowEvents {
 public:
  std::vector<std::string> lines;
  std::function<void(const std::string&)> onEvent;  // may call back into the flow

  void OnNewUser(std::uint32_t user) override { Add("NewUser " + std::to_string(user)); }
  void OnUserExit(std::uint32_t user) override { Add("UserExit " + std::to_string(user)); }
  void OnLostUser(std::uint32_t user) override { Add("LostUser " + std::to_string(user)); }
  void OnPoseDetected(const std::string& pose, std::uint32_t user) override {
    Add("PoseDetected " + pose + " " + std::to_string(user));
  }
  void OnOutOfPose(const std::string& pose, std::uint32_t user) override {
    Add("OutOfPose " + pose + " " + std::to_string(user));
  }
  void OnCalibrationStart(std::uint32_t user) override { Add("CalibrationStart " + std::to_string(user)); }
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override {
    const char* names[] = {"success", "pose", "abort"};
    Add("CalibrationEnd " + std::to_string(user) + " " + names[static_cast<int>(result)]);
  }

 private:
  void Add(const std::string& line) {
    lines.push_back(line);
    if (onEvent) onEvent(line);
  }
};

class PersonFlowTest : public ::testing::Test {
 protected:
  PersonFlowTest() : psi_(SolvedFrom(PosedBody({}, {}))), standing_(SolvedFrom(PosedBody({0, 0, 0}, {0, 0, 0}))) {}

  // Feeds pictures for a while; returns the events they raised.
  std::vector<std::string> Feed(const std::optional<SolvedBody>& body, double seconds) {
    events_.lines.clear();
    for (const double end = now_ + seconds - 1e-9; now_ < end;) {
      now_ += kPeriod;
      flow_.Advance(Observation{now_, body}, now_, events_);
    }
    return events_.lines;
  }

  // The moment of the first event of that name, counted from the feed's start.
  double FeedUntil(const std::optional<SolvedBody>& body, const std::string& line, double limit) {
    const double start = now_;
    events_.lines.clear();
    while (now_ - start < limit) {
      now_ += kPeriod;
      flow_.Advance(Observation{now_, body}, now_, events_);
      for (const std::string& seen : events_.lines) {
        if (seen == line) return now_ - start;
      }
    }
    return -1.0;
  }

  using Lines = std::vector<std::string>;
  CameraSettings settings_;
  PersonFlow flow_{settings_};
  RecordedEvents events_;
  double now_ = 0.0;
  const SolvedBody psi_;
  const SolvedBody standing_;
};

TEST_F(PersonFlowTest, FoundPosedCalibratedTrackedAndLost) {
  EXPECT_EQ(Feed(std::nullopt, 0.5), Lines{});
  EXPECT_EQ(Feed(standing_, kPeriod), Lines{"NewUser 1"});
  EXPECT_EQ(flow_.User(), 1u);
  ASSERT_EQ(flow_.StartPoseDetection("Psi", 1), FlowResult::Ok);
  EXPECT_EQ(Feed(standing_, 1.0), Lines{});

  // As a client does: the pose seen starts calibration, its success starts tracking.
  events_.onEvent = [&](const std::string& line) {
    if (line == "PoseDetected Psi 1") {
      flow_.StopPoseDetection(1);
      flow_.RequestCalibration(1, true);
    }
    if (line == "CalibrationEnd 1 success") flow_.StartTracking(1);
  };
  const double seen = FeedUntil(psi_, "PoseDetected Psi 1", 2.0);
  EXPECT_NEAR(seen, settings_.poseHoldSeconds, 1.5 * kPeriod);
  EXPECT_EQ(events_.lines, (Lines{"PoseDetected Psi 1", "CalibrationStart 1"}));  // in the same update
  EXPECT_EQ(Feed(psi_, settings_.calibrationSeconds + kPeriod), Lines{"CalibrationEnd 1 success"});
  EXPECT_TRUE(flow_.IsTracking(1));
  ASSERT_TRUE(flow_.MeasuredLengths().has_value());
  const nimodule::BodyPose& pose = psi_.pose;
  EXPECT_NEAR(flow_.MeasuredLengths()->forearm[0],
              (pose[Joint::LeftHand].position - pose[Joint::LeftElbow].position).norm(), 1e-6);

  // The person steps out: the skeleton loses its confidences at once, the user after lost_after.
  EXPECT_EQ(Feed(std::nullopt, kPeriod), Lines{});
  EXPECT_EQ(flow_.Body().orientationConfidence[static_cast<int>(Joint::Torso)], 0.0f);
  EXPECT_EQ(Feed(std::nullopt, settings_.lostAfterSeconds), (Lines{"UserExit 1", "LostUser 1"}));
  EXPECT_FALSE(flow_.IsPresent(1));
  EXPECT_EQ(Feed(standing_, kPeriod), Lines{"NewUser 2"});
  EXPECT_FALSE(flow_.IsCalibrated(2));
}

TEST_F(PersonFlowTest, ACameraThatStopsDeliveringLosesTheUser) {
  Feed(standing_, kPeriod);
  events_.lines.clear();
  const double start = now_;
  while (now_ - start < settings_.lostAfterSeconds + kPeriod) {
    now_ += kPeriod;
    flow_.Advance(std::nullopt, now_, events_);
  }
  EXPECT_EQ(events_.lines, (Lines{"UserExit 1", "LostUser 1"}));
}

TEST_F(PersonFlowTest, LeavingThePoseEarlyFailsTheCalibration) {
  Feed(psi_, 0.5);
  ASSERT_EQ(flow_.RequestCalibration(1, true), FlowResult::Ok);
  EXPECT_EQ(Feed(psi_, 0.2), Lines{"CalibrationStart 1"});
  EXPECT_EQ(Feed(standing_, 0.3), Lines{"CalibrationEnd 1 pose"});
  EXPECT_FALSE(flow_.IsCalibrated(1));
  EXPECT_EQ(flow_.StartTracking(1), FlowResult::NotCalibrated);
}

TEST_F(PersonFlowTest, PoseDetectionReportsTheNameAskedForAndTheEndOfThePose) {
  Feed(standing_, kPeriod);
  flow_.StartPoseDetection("CalibrationPose", 1);
  EXPECT_EQ(Feed(psi_, 0.5), Lines{"PoseDetected CalibrationPose 1"});
  EXPECT_EQ(Feed(standing_, 0.5), Lines{"OutOfPose CalibrationPose 1"});
}

TEST_F(PersonFlowTest, CalibrationWithoutThePoseWhenTheSettingsSaySo) {
  settings_.calibrationNeedsPose = false;
  Feed(standing_, kPeriod);
  flow_.RequestCalibration(1, true);
  EXPECT_EQ(Feed(standing_, settings_.calibrationSeconds + 2 * kPeriod),
            (Lines{"CalibrationStart 1", "CalibrationEnd 1 success"}));
}

TEST_F(PersonFlowTest, AbortReuseAndRequestsForOtherUsers) {
  Feed(psi_, 0.5);
  flow_.RequestCalibration(1, true);
  Feed(psi_, kPeriod);
  EXPECT_EQ(flow_.AbortCalibration(1), FlowResult::Ok);
  EXPECT_EQ(Feed(psi_, kPeriod), Lines{"CalibrationEnd 1 abort"});

  flow_.RequestCalibration(1, true);
  Feed(psi_, 1.0);
  ASSERT_TRUE(flow_.IsCalibrated(1));
  flow_.RequestCalibration(1, false);  // reuses the finished one, pose or not
  EXPECT_EQ(Feed(standing_, kPeriod), (Lines{"CalibrationStart 1", "CalibrationEnd 1 success"}));

  for (std::uint32_t user : {0u, 2u}) {
    EXPECT_EQ(flow_.StartPoseDetection("Psi", user), FlowResult::NoSuchUser);
    EXPECT_EQ(flow_.RequestCalibration(user, true), FlowResult::NoSuchUser);
    EXPECT_EQ(flow_.StartTracking(user), FlowResult::NoSuchUser);
  }
}

TEST_F(PersonFlowTest, ATrackedSkeletonKeepsTheMeasuredLengths) {
  Feed(psi_, 0.5);
  flow_.RequestCalibration(1, true);
  Feed(psi_, 1.0);
  ASSERT_TRUE(flow_.IsCalibrated(1));
  // The network misjudges the person's size by a tenth: the limbs keep their lengths.
  SolvedBody smaller;
  SolveSkeleton(LandmarksOfBody(PosedBody({}, {}), ReplaySensorCamera(), 0.9), ReplaySensorCamera(), smaller);
  Feed(smaller, kPeriod);
  const nimodule::BodyPose& pose = flow_.Body().pose;
  EXPECT_NEAR((pose[Joint::RightKnee].position - pose[Joint::RightHip].position).norm(),
              flow_.MeasuredLengths()->thigh[1], 1e-6);
}

}  // namespace
