/*
 * Drives ScriptedFlow frame by frame and compares the events it raises with the frames they are
 * due on. RunFrames sets the frame on the Recorder and then advances the flow, which calls back
 * into the Recorder, and that writes down the event before passing it to an optional reaction. A
 * reaction may call the flow again from inside the callback, as a client would, and
 * CalibrateOnPose installs one that goes all the way to tracking. Tests without a reaction make
 * their requests between frames instead, and those count from the last frame advanced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "replay/UserFlow.h"

using namespace replay;

namespace {

// Records each event as "<frame> <event>" and lets a test answer events as a client would.
class Recorder : public FlowEvents {
 public:
  std::vector<std::string> events;
  // Set by the test before each Advance, as the callbacks don't carry a frame number.
  std::uint64_t frame = 0;
  // Gets the event text without the frame and user number, for example "Pose Psi", and the user
  // separately.
  std::function<void(const std::string&, std::uint32_t)> react;

  void OnNewUser(std::uint32_t user) override { Note("NewUser", user); }
  void OnUserExit(std::uint32_t user) override { Note("UserExit", user); }
  void OnLostUser(std::uint32_t user) override { Note("LostUser", user); }
  void OnPoseDetected(const std::string& pose, std::uint32_t user) override {
    Note("Pose " + pose, user);
  }
  void OnOutOfPose(const std::string& pose, std::uint32_t user) override {
    Note("OutOfPose " + pose, user);
  }
  void OnCalibrationStart(std::uint32_t user) override { Note("CalibrationStart", user); }
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override {
    // Indexed by the value of CalibrationResult, so the names must stay in the order of that enum
    // and cover each value passed in.
    const char* names[] = {"Success", "NotInPose", "ManualAbort"};
    Note(std::string("CalibrationEnd ") + names[static_cast<int>(result)], user);
  }

 private:
  // The event is stored before the reaction runs. Should the reaction make the flow raise another
  // event at once, that one still lands after its cause in the list.
  void Note(const std::string& event, std::uint32_t user) {
    events.push_back(std::to_string(frame) + " " + event + " " + std::to_string(user));
    if (react) react(event, user);
  }
};

// Short times in whole frames make the due frames easy to work out: the user appears at 2, a pose
// is seen 3 frames after detection starts, and a calibration takes 2 frames.
ReplaySettings FrameSettings() {
  ReplaySettings settings;
  settings.userAppears = TimeSpec::Frames(2);
  settings.poseDelay = TimeSpec::Frames(3);
  settings.calibrationTime = TimeSpec::Frames(2);
  return settings;
}

// Both ends are included. The tests call this with ranges that follow on from each other, so the
// flow sees no gap and no frame twice. Seconds are taken as 30 frames each, so frame 30 is exactly
// 1.0.
void RunFrames(ScriptedFlow& flow, Recorder& recorder, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t frame = from; frame <= to; ++frame) {
    recorder.frame = frame;
    flow.Advance({frame, static_cast<double>(frame) / 30.0}, recorder);
  }
}

// A client that calibrates whenever the user is seen in a pose and tracks after success.
void CalibrateOnPose(ScriptedFlow& flow, Recorder& recorder) {
  recorder.react = [&flow](const std::string& event, std::uint32_t user) {
    if (event == "NewUser") flow.StartPoseDetection("Psi", user);
    if (event.starts_with("Pose")) {
      flow.StopPoseDetection(user);
      flow.RequestCalibration(user, true);
    }
    if (event == "CalibrationEnd Success") flow.StartTracking(user);
    if (event == "CalibrationEnd NotInPose") flow.StartPoseDetection("Psi", user);
  };
}

}  // namespace

TEST(UserFlowTest, AppearsThenTakesThePoseThenCalibratesAtTheScriptedTimes) {
  const ReplaySettings settings = FrameSettings();
  ScriptedFlow flow(settings);
  Recorder recorder;
  CalibrateOnPose(flow, recorder);
  RunFrames(flow, recorder, 1, 9);
  // Detection starts inside the NewUser callback at 2, so the pose comes at 2 + 3 = 5. Calibration
  // is requested in that callback, starts in the same frame and ends at 5 + 2 = 7.
  const std::vector<std::string> expected = {"2 NewUser 1", "5 Pose Psi 1",
                                             "5 CalibrationStart 1", "7 CalibrationEnd Success 1"};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_TRUE(flow.IsTracking(kMainUserId));
  EXPECT_TRUE(flow.IsCalibrated(kMainUserId));
}

TEST(UserFlowTest, CalibrationOutcomesFollowTheScriptAndTheLastRepeats) {
  ReplaySettings settings = FrameSettings();
  settings.calibrations = {CalibrationOutcome::Fail, CalibrationOutcome::Succeed};
  ScriptedFlow flow(settings);
  Recorder recorder;
  CalibrateOnPose(flow, recorder);
  RunFrames(flow, recorder, 1, 14);
  // The failure at 7 restarts detection, so the second pose comes at 10 and the second calibration
  // ends at 12.
  const std::vector<std::string> expected = {
      "2 NewUser 1",           "5 Pose Psi 1",          "5 CalibrationStart 1",
      "7 CalibrationEnd NotInPose 1", "10 Pose Psi 1",  "10 CalibrationStart 1",
      "12 CalibrationEnd Success 1"};
  EXPECT_EQ(recorder.events, expected);
  // A later forced calibration takes the last outcome again.
  recorder.events.clear();
  flow.RequestCalibration(kMainUserId, true);
  // A forced request ends tracking at once, before another frame is advanced.
  EXPECT_FALSE(flow.IsTracking(kMainUserId));
  RunFrames(flow, recorder, 15, 17);
  // The request was made after frame 14, so the two frames of calibration end at 16, although the
  // start is only reported at 15.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"15 CalibrationStart 1",
                                                       "16 CalibrationEnd Success 1"}));
}

TEST(UserFlowTest, PoseSeenOnlyWhileDetectingAndOncePerDetection) {
  const ReplaySettings settings = FrameSettings();
  ScriptedFlow flow(settings);
  Recorder recorder;
  RunFrames(flow, recorder, 1, 4);
  EXPECT_EQ(flow.StartPoseDetection("", kMainUserId), FlowResult::Ok);  // any name is watched
  RunFrames(flow, recorder, 5, 12);
  // Detection began after frame 4, hence 4 + 3 = 7. It is still on up to frame 12, but the pose is
  // not reported again.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"2 NewUser 1", "7 Pose Psi 1"}));
  // Stopped before the delay passes: nothing.
  flow.StartPoseDetection("Psi", kMainUserId);
  // Detection restarted after frame 12 would report at 15, so stopping after 14 is the last moment
  // that prevents it.
  RunFrames(flow, recorder, 13, 14);
  flow.StopPoseDetection(kMainUserId);
  RunFrames(flow, recorder, 15, 20);
  EXPECT_EQ(recorder.events.size(), 2u);
}

TEST(UserFlowTest, TheBystanderIsListedWhereScriptedAndNeverTakesThePose) {
  struct Case {
    const char* name;
    SecondUser place;
    std::vector<std::uint32_t> listed;
  };
  const Case cases[] = {{"none", SecondUser::None, {kMainUserId}},
                        {"before", SecondUser::Before, {kSecondUserId, kMainUserId}},
                        {"after", SecondUser::After, {kMainUserId, kSecondUserId}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaySettings settings = FrameSettings();
    settings.secondUser = c.place;
    ScriptedFlow flow(settings);
    Recorder recorder;
    std::uint32_t users[15];
    // Nobody is listed before the first frame is advanced.
    EXPECT_EQ(flow.ListUsers(users, 15), 0);
    RunFrames(flow, recorder, 1, 2);
    const int count = flow.ListUsers(users, 15);
    // ASSERT, as the count is used below as the length of the part of the array to read.
    ASSERT_EQ(count, static_cast<int>(c.listed.size()));
    EXPECT_EQ(std::vector<std::uint32_t>(users, users + count), c.listed);
    // Capacity smaller than the list: the count still tells how many there are.
    EXPECT_EQ(flow.ListUsers(users, 0), count);
    if (c.place == SecondUser::None) continue;
    flow.StartPoseDetection("Psi", kSecondUserId);
    RunFrames(flow, recorder, 3, 20);
    EXPECT_EQ(recorder.events.size(), 2u);  // two NewUser events, no pose
    flow.RequestCalibration(kSecondUserId, true);
    RunFrames(flow, recorder, 21, 23);
    // The request after frame 20 runs its two frames and then fails, although the script's default
    // outcome is success. The bystander does not follow the list of outcomes.
    EXPECT_EQ(recorder.events.back(), "22 CalibrationEnd NotInPose 2");
    EXPECT_EQ(flow.StartTracking(kSecondUserId), FlowResult::NotCalibrated);
  }
}

TEST(UserFlowTest, ALostUserEndsEverythingAndIsGoneForGood) {
  ReplaySettings settings = FrameSettings();
  settings.userLost = TimeSpec::Frames(10);
  ScriptedFlow flow(settings);
  Recorder recorder;
  CalibrateOnPose(flow, recorder);
  RunFrames(flow, recorder, 1, 9);
  ASSERT_TRUE(flow.IsTracking(kMainUserId));
  RunFrames(flow, recorder, 10, 20);
  // Lost is counted from the start of the scene and not from the appearance at 2, so the user goes
  // at 10. The exit is reported before the loss.
  EXPECT_EQ(recorder.events[recorder.events.size() - 2], "10 UserExit 1");
  EXPECT_EQ(recorder.events.back(), "10 LostUser 1");
  EXPECT_FALSE(flow.IsPresent(kMainUserId));
  EXPECT_FALSE(flow.IsTracking(kMainUserId));
  std::uint32_t users[15];
  EXPECT_EQ(flow.ListUsers(users, 15), 0);
  // A user who has left is answered like one who was never there, not as uncalibrated.
  EXPECT_EQ(flow.StartPoseDetection("Psi", kMainUserId), FlowResult::NoSuchUser);
  EXPECT_EQ(flow.RequestCalibration(kMainUserId, true), FlowResult::NoSuchUser);
}

TEST(UserFlowTest, WithACycleTheUsersComeBackEachRoundAndGoThroughTheWholeFlowAgain) {
  ReplaySettings settings = FrameSettings();
  settings.userLost = TimeSpec::Frames(10);
  settings.userCycle = TimeSpec::Frames(20);
  settings.secondUser = SecondUser::After;
  ScriptedFlow flow(settings);
  Recorder recorder;
  CalibrateOnPose(flow, recorder);
  for (std::uint64_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::uint64_t start = round * 20;
    recorder.events.clear();
    // Frame 0 is skipped in the first round only. Later rounds begin on their first frame, 20 or
    // 40, so the frames run on without a gap.
    RunFrames(flow, recorder, start == 0 ? 1 : start, start + 9);
    EXPECT_TRUE(flow.IsTracking(kMainUserId));
    EXPECT_TRUE(flow.IsPresent(kSecondUserId));
    const std::string appeared = std::to_string(start + 2);
    // Times are counted anew in each round: in the second the user appears at 22, calibrates by 27
    // and is lost at 30. Tracking has to be earned again each time, as the calibration of the
    // round before is not carried over.
    EXPECT_EQ(recorder.events.front(), appeared + " NewUser 1");
    EXPECT_EQ(recorder.events.back(), std::to_string(start + 7) + " CalibrationEnd Success 1");
    RunFrames(flow, recorder, start + 10, start + 19);
    EXPECT_FALSE(flow.IsPresent(kMainUserId));
    EXPECT_FALSE(flow.IsPresent(kSecondUserId));
    EXPECT_EQ(recorder.events.back(), std::to_string(start + 10) + " LostUser 2");
  }
}

TEST(UserFlowTest, ACycleInSecondsStartsEachRoundOnTime) {
  ReplaySettings settings;
  settings.userAppears = TimeSpec::Seconds(0.0);
  settings.userLost = TimeSpec::Seconds(0.5);
  settings.userCycle = TimeSpec::Seconds(1.0);
  ScriptedFlow flow(settings);
  Recorder recorder;
  // Seconds summed frame by frame, as the scene keeps them: a round's start may fall a hair short.
  SceneClock now;
  for (; now.frame <= 90; ++now.frame, now.seconds += 1.0 / 30.0) {
    recorder.frame = now.frame;
    flow.Advance(now, recorder);
  }
  // At 30 frames a second a round is 30 frames and the loss comes halfway, at 15. A start missed
  // through rounding would show up here as 31 or 61.
  const std::vector<std::string> expected = {"0 NewUser 1",  "15 UserExit 1", "15 LostUser 1",
                                             "30 NewUser 1", "45 UserExit 1", "45 LostUser 1",
                                             "60 NewUser 1", "75 UserExit 1", "75 LostUser 1",
                                             "90 NewUser 1"};
  EXPECT_EQ(recorder.events, expected);
}

TEST(UserFlowTest, RequestsBeforeTheUserAppearsFindNobody) {
  // No frame is advanced in this test, so the main user does not exist yet for any of the three
  // calls.
  const ReplaySettings settings = FrameSettings();
  ScriptedFlow flow(settings);
  EXPECT_EQ(flow.StartPoseDetection("Psi", kMainUserId), FlowResult::NoSuchUser);
  EXPECT_EQ(flow.StartTracking(kMainUserId), FlowResult::NoSuchUser);
  EXPECT_EQ(flow.Reset(kMainUserId), FlowResult::NoSuchUser);
}

TEST(UserFlowTest, UnforcedRequestsReuseOrLeaveACalibrationAndAbortEndsOne) {
  const ReplaySettings settings = FrameSettings();
  ScriptedFlow flow(settings);
  Recorder recorder;
  RunFrames(flow, recorder, 1, 2);
  EXPECT_EQ(flow.StartTracking(kMainUserId), FlowResult::NotCalibrated);

  flow.RequestCalibration(kMainUserId, false);
  RunFrames(flow, recorder, 3, 3);
  flow.RequestCalibration(kMainUserId, false);  // under way: left alone
  RunFrames(flow, recorder, 4, 5);
  // The calibration asked for after frame 2 ends at 4. Had the second request restarted it after
  // frame 3, the end would have come at 5.
  EXPECT_EQ(recorder.events.back(), "4 CalibrationEnd Success 1");

  flow.RequestCalibration(kMainUserId, false);  // calibrated: done at the next frame
  RunFrames(flow, recorder, 6, 6);
  EXPECT_EQ(recorder.events.back(), "6 CalibrationEnd Success 1");

  flow.RequestCalibration(kMainUserId, true);
  RunFrames(flow, recorder, 7, 7);
  EXPECT_TRUE(flow.IsCalibrating(kMainUserId));
  // The state changes at once, but the ManualAbort event waits for the next frame, 8. That is also
  // when the calibration would have finished, so the abort must replace the success.
  flow.AbortCalibration(kMainUserId);
  EXPECT_FALSE(flow.IsCalibrating(kMainUserId));
  RunFrames(flow, recorder, 8, 10);
  EXPECT_EQ(recorder.events.back(), "8 CalibrationEnd ManualAbort 1");
  // The forced request gave up the earlier calibration, and the abort does not bring it back.
  EXPECT_FALSE(flow.IsCalibrated(kMainUserId));
}

TEST(UserFlowTest, TimesInSecondsCountSceneSeconds) {
  ReplaySettings settings;
  settings.userAppears = TimeSpec::Seconds(1.0);
  ScriptedFlow flow(settings);
  Recorder recorder;
  // Frame 29 is at 29/30 of a second, just short of the time to appear.
  RunFrames(flow, recorder, 1, 29);
  EXPECT_TRUE(recorder.events.empty());
  RunFrames(flow, recorder, 30, 30);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"30 NewUser 1"}));
}
