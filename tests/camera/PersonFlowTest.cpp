// The user's flow from what the camera sees: bodies fed picture by picture at 30 a second.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "camera/PersonFlow.h"
#include "tests/camera/PoseBodies.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kPeriod = 1.0 / 30.0;
// The pictures a person must be seen in to become the user.
constexpr double kArrival = kNewUserPictures * kPeriod;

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
  EXPECT_EQ(Feed(standing_, kArrival), Lines{"NewUser 1"});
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
  EXPECT_EQ(Feed(standing_, kArrival), Lines{"NewUser 2"});
  EXPECT_FALSE(flow_.IsCalibrated(2));
}

TEST_F(PersonFlowTest, ANewUserNeedsAPersonSeenInConsecutivePictures) {
  struct Case {
    const char* name;
    const char* pictures;  // x: a body seen, .: nobody
    int newUserAt;         // the picture raising the new user, -1: none
  };
  const Case cases[] = {
      {"one confident picture", "..x.........", -1},
      {"one short of enough, twice", "xxxx.xxxx...", -1},
      {"enough in a row", "..xxxxx.....", 6},
      {"a short glimpse before", "xx.xxxxxxx..", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersonFlow flow(settings_);
    RecordedEvents events;
    int newUserAt = -1;
    for (int i = 0; c.pictures[i] != '\0'; ++i) {
      const double now = (i + 1) * kPeriod;
      flow.Advance(Observation{now, c.pictures[i] == 'x' ? std::optional<SolvedBody>(standing_) : std::nullopt}, now,
                   events);
      if (newUserAt < 0 && !events.lines.empty()) newUserAt = i;
    }
    EXPECT_EQ(newUserAt, c.newUserAt);
    if (c.newUserAt >= 0) {
      EXPECT_EQ(events.lines, Lines{"NewUser 1"});
    }
  }
}

TEST_F(PersonFlowTest, ACameraThatStopsDeliveringLosesTheUser) {
  Feed(standing_, kArrival);
  events_.lines.clear();
  const double start = now_;
  while (now_ - start < settings_.lostAfterSeconds + kPeriod) {
    now_ += kPeriod;
    flow_.Advance(std::nullopt, now_, events_);
  }
  EXPECT_EQ(events_.lines, (Lines{"UserExit 1", "LostUser 1"}));
  // Back, the camera's first picture alone makes no user: the pictures before it are long gone.
  EXPECT_EQ(Feed(standing_, kPeriod), Lines{});
  EXPECT_EQ(Feed(standing_, kArrival - kPeriod), Lines{"NewUser 2"});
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
  Feed(standing_, kArrival);
  flow_.StartPoseDetection("CalibrationPose", 1);
  EXPECT_EQ(Feed(psi_, 0.5), Lines{"PoseDetected CalibrationPose 1"});
  EXPECT_EQ(Feed(standing_, 0.5), Lines{"OutOfPose CalibrationPose 1"});
}

TEST_F(PersonFlowTest, CalibrationWithoutThePoseWhenTheSettingsSaySo) {
  settings_.calibrationNeedsPose = false;
  Feed(standing_, kArrival);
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

// The forearms' lean off upright in the picture as the network gives it for a person holding
// the pose, picture by picture: where it settles, how far it wanders, and a wild picture now
// and then; with a lean toward the camera, in depth, that the network adds throughout.
struct LeanSequence {
  double start, settled;   // degrees at the pose's first picture and after settling
  double noise;            // each picture's wander, up to this either way
  int wildEvery;           // every so many pictures one is 70 degrees off (0: none)
  double lowerAt;          // seconds into the pose when the arms come down (0: never)
  double towardCamera = 0;  // degrees
};

// A client as OpenNI's sample is: the pose seen starts calibration, a failed one looks for the
// pose again. Returns the calibration's outcomes, each with its time from the pose's start.
std::vector<std::pair<std::string, double>> CalibrateOn(const LeanSequence& lean, double rate) {
  const CameraSettings settings;
  PersonFlow flow(settings);
  RecordedEvents events;
  events.onEvent = [&](const std::string& line) {
    if (line == "NewUser 1" || line == "CalibrationEnd 1 pose") flow.StartPoseDetection("Psi", 1);
    if (line == "PoseDetected Psi 1") {
      flow.StopPoseDetection(1);
      flow.RequestCalibration(1, true);
    }
    if (line == "CalibrationEnd 1 success") flow.StartTracking(1);
  };
  std::map<long, SolvedBody> bodies;  // by lean in tenths of a degree
  auto leaning = [&](double degrees) -> const SolvedBody& {
    const long key = std::lround(degrees * 10.0);
    auto found = bodies.find(key);
    if (found == bodies.end()) {
      const ArmPose arm{0, 90 - static_cast<double>(key) / 10.0, lean.towardCamera};
      found = bodies.emplace(key, SolvedFrom(PosedBody(arm, arm))).first;
    }
    return found->second;
  };
  const SolvedBody standing = SolvedFrom(PosedBody({0, 0, 0}, {0, 0, 0}));
  std::mt19937 random(12);
  std::uniform_real_distribution<double> wander(-lean.noise, lean.noise);
  constexpr double kStanding = 1.0, kPose = 3.0;
  std::vector<std::pair<std::string, double>> outcomes;
  for (int i = 0; i < static_cast<int>((kStanding + kPose) * rate); ++i) {
    const double now = i / rate;
    const double inPose = now - kStanding;
    const bool posing = inPose >= 0 && !(lean.lowerAt > 0 && inPose >= lean.lowerAt);
    double degrees = lean.settled + (lean.start - lean.settled) * std::exp(-inPose / 0.3) + wander(random);
    if (lean.wildEvery > 0 && i % lean.wildEvery == 0) degrees = 70;
    events.lines.clear();
    flow.Advance(Observation{now, posing ? leaning(degrees) : standing}, now, events);
    for (const std::string& line : events.lines) {
      if (line.rfind("CalibrationEnd", 0) == 0) outcomes.emplace_back(line, inPose);
    }
  }
  return outcomes;
}

// The Psi pose at a webcam's rates as the network sees it: a pose that wanders and settles near
// the edge of the tolerance, and the forearms' depth, its weakest guess, well off upright.
TEST(PersonFlowAtCameraRates, CalibratesOnAWanderingPoseAndNeverOnAnotherOne) {
  struct Case {
    const char* name;
    LeanSequence lean;
    bool calibrates;
  };
  const Case cases[] = {
      {"steady within the tolerance", {20, 20, 0, 0, 0}, true},
      {"settling just beyond the edge", {27, 31.5, 1.5, 0, 0}, true},
      {"wandering about the edge", {29, 29, 4, 0, 0}, true},
      {"a wild picture in ten", {22, 22, 2, 10, 0}, true},
      {"arms lowered during the calibration", {20, 20, 2, 0, 0.4}, false},
      {"forearms upright, leaning 40 degrees toward the camera in depth", {0, 0, 2, 0, 0, 40}, true},
      {"forearms leaning 40 degrees outward", {40, 40, 4, 0, 0}, false},
      {"a pose that never steadies within the tolerance", {27, 38, 2, 0, 0}, false},
  };
  const CameraSettings defaults;
  // The pose seen, then calibration measuring, with a few pictures' slack.
  const double quickly = defaults.poseHoldSeconds + defaults.calibrationSeconds + 0.3;
  for (const Case& c : cases) {
    for (double rate : {10.0, 15.0, 30.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(rate)) + " a second");
      const auto outcomes = CalibrateOn(c.lean, rate);
      const bool succeeded = !outcomes.empty() && outcomes.front().first == "CalibrationEnd 1 success";
      EXPECT_EQ(succeeded, c.calibrates) << (outcomes.empty() ? "no calibration" : outcomes.front().first);
      if (c.calibrates && succeeded) {
        EXPECT_LE(outcomes.front().second, quickly);
      }
      if (!c.calibrates) {
        for (const auto& outcome : outcomes) EXPECT_NE(outcome.first, "CalibrationEnd 1 success");
      }
    }
  }
}

}  // namespace
