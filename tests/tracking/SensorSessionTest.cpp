// The session and its calibration flow, through libOpenNI and the replay module. The module's
// call log shows the events it raised ("event ...") and the calls the handlers made in answer.
#include <cstdlib>

#include "tests/tracking/ReplaySession.h"

namespace {

// A quick script in frames: the user appears at frame 2, takes the pose 2 frames after pose
// detection starts and calibrates in 2 frames.
const std::string kQuickFlow = "[user]\nappear = 2f\npose_delay = 2f\ncalibration_time = 2f\n";

// The log lines of one calibration attempt, from the pose request on.
std::vector<std::string> Attempt(const std::string& seenPose, bool success) {
  return {"StartPoseDetection Psi 1",
          "event PoseDetected " + seenPose + " 1",
          "StopPoseDetection 1",
          "RequestCalibration 1 force=1",
          "event CalibrationStart 1",
          std::string("event CalibrationEnd 1 success=") + (success ? "1" : "0")};
}

// A new user, the attempts, and tracking after the last (successful) one.
std::vector<std::string> Flow(const std::vector<std::vector<std::string>>& attempts) {
  std::vector<std::string> lines = {"event NewUser 1"};
  for (const auto& attempt : attempts) lines.insert(lines.end(), attempt.begin(), attempt.end());
  lines.push_back("StartTracking 1");
  return lines;
}

using SensorSessionTest = ReplaySession;

}  // namespace

TEST_F(SensorSessionTest, OpensInTheOrderOpenNIIsAskedFor) {
  ASSERT_EQ(Open(kQuickFlow), 0);
  const SensorSession& session = GetSensorSession();
  EXPECT_NE(session.context, nullptr);
  EXPECT_NE(session.depthGenerator, nullptr);
  EXPECT_NE(session.userGenerator, nullptr);
  EXPECT_STREQ(session.calibrationPose, "Psi");

  const std::vector<std::string> lines = Log();
  ASSERT_GE(lines.size(), 8u);
  // The depth generator takes the context's mirroring (off) when made, then the mode.
  EXPECT_EQ(lines[0], "SetMirror 0");
  EXPECT_EQ(lines[1], "SetMapOutputMode 640 480 30");
  // OpenNI registers for pose events of its own when the user generator is made; the session's
  // registrations follow, then the profile and the start.
  const auto ours = std::find(lines.rbegin(), lines.rend(), "RegisterUserCallbacks").base() - 1;
  const std::vector<std::string> tail(ours, lines.end());
  const std::vector<std::string> expected = {"RegisterUserCallbacks", "RegisterCalibrationCallbacks",
                                             "RegisterToPoseCallbacks", "SetSkeletonProfile 2",
                                             "StartGenerating depth", "StartGenerating user"};
  EXPECT_EQ(tail, expected);
}

TEST_F(SensorSessionTest, ANewUserIsWatchedForThePoseThenCalibratedAndTracked) {
  ASSERT_EQ(Open(kQuickFlow), 0);
  Frames(10);
  EXPECT_EQ(FlowLog(), Flow({Attempt("Psi", true)}));
  EXPECT_TRUE(xnIsSkeletonTracking(GetSensorSession().userGenerator, 1));
}

TEST_F(SensorSessionTest, EachFailedCalibrationStartsPoseDetectionAgain) {
  ASSERT_EQ(Open(kQuickFlow + "calibrations = fail, fail, fail, succeed\n"), 0);
  Frames(16);
  EXPECT_FALSE(xnIsSkeletonTracking(GetSensorSession().userGenerator, 1));
  Frames(10);
  EXPECT_EQ(FlowLog(), Flow({Attempt("Psi", false), Attempt("Psi", false), Attempt("Psi", false),
                             Attempt("Psi", true)}));
  EXPECT_TRUE(xnIsSkeletonTracking(GetSensorSession().userGenerator, 1));
}

TEST_F(SensorSessionTest, AnyPoseLeadsToAForcedCalibration) {
  ASSERT_EQ(Open(kQuickFlow + "pose_name = Wave\n"), 0);
  Frames(10);
  EXPECT_EQ(FlowLog(), Flow({Attempt("Wave", true)}));
}

TEST_F(SensorSessionTest, ALostUserCausesNoCall) {
  ASSERT_EQ(Open(kQuickFlow + "lost = 12f\n"), 0);
  Frames(20);
  std::vector<std::string> expected = Flow({Attempt("Psi", true)});
  expected.push_back("event UserExit 1");
  expected.push_back("event LostUser 1");
  EXPECT_EQ(FlowLog(), expected);
}

TEST_F(SensorSessionTest, WithoutACalibrationPoseTheEmptyNameIsAskedFor) {
  ASSERT_EQ(Open(kQuickFlow + "calibration_pose = \"\"\n"), 0);
  EXPECT_STREQ(GetSensorSession().calibrationPose, "");
  Frames(4);
  EXPECT_TRUE(Logged("StartPoseDetection  1"));
}

TEST_F(SensorSessionTest, WithoutTheSkeletonCapabilityNoHandlerIsRegistered) {
  EXPECT_EQ(Open(kQuickFlow + "capabilities = pose_detection\n"), -1);
  // Run the half-made session anyway: the new user finds no handler to start pose detection.
  ASSERT_EQ(xnStartGeneratingAll(GetSensorSession().context), XN_STATUS_OK);
  Frames(6);
  EXPECT_TRUE(Logged("event NewUser 1"));
  EXPECT_FALSE(Logged("StartPoseDetection Psi 1"));
  EXPECT_FALSE(Logged("RegisterCalibrationCallbacks"));
  EXPECT_FALSE(Logged("RegisterToPoseCallbacks"));
}

TEST_F(SensorSessionTest, WithoutPoseDetectionItFailsAfterTheTwoRegistrations) {
  EXPECT_EQ(Open(kQuickFlow + "capabilities = skeleton\n"), -1);
  EXPECT_TRUE(Logged("RegisterUserCallbacks"));
  EXPECT_TRUE(Logged("RegisterCalibrationCallbacks"));
  EXPECT_FALSE(Logged("RegisterToPoseCallbacks"));
  EXPECT_FALSE(Logged("SetSkeletonProfile 2"));
  EXPECT_FALSE(Logged("StartGenerating user"));
  EXPECT_STREQ(GetSensorSession().calibrationPose, "");
  EXPECT_NE(GetSensorSession().context, nullptr);  // left for the close
}

TEST_F(SensorSessionTest, AFailingInitReturnsItsStatusAndLeavesNoContext) {
  Install(kQuickFlow);
  Installation().WriteModulesFile("<Modules><Module path=");
  XnContext* probe = nullptr;
  const XnStatus expected = xnInit(&probe);
  ASSERT_NE(expected, XN_STATUS_OK);
  EXPECT_EQ(OpenSensorSession(), static_cast<std::int32_t>(expected));
  EXPECT_EQ(GetSensorSession().context, nullptr);
  CloseSensorSession();  // nothing to shut down
  EXPECT_EQ(GetSensorSession().context, nullptr);
}

TEST_F(SensorSessionTest, AFailingCreationStepReturnsOpenNIsStatus) {
  // Settings the module refuses make the depth generator fail: its status comes back unchanged.
  testing::internal::CaptureStderr();
  const std::int32_t status = Open("[sensor]\npacing = slow\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, static_cast<std::int32_t>(XN_STATUS_BAD_PARAM));
  EXPECT_NE(GetSensorSession().context, nullptr);
  EXPECT_EQ(GetSensorSession().userGenerator, nullptr);
}

TEST_F(SensorSessionTest, ClosingTwiceShutsDownOnce) {
  ASSERT_EQ(Open(kQuickFlow), 0);
  Frames(3);
  CloseSensorSession();
  EXPECT_EQ(GetSensorSession().context, nullptr);
  const std::vector<std::string> closed = Log();
  ASSERT_GE(closed.size(), 2u);
  EXPECT_TRUE(Logged("StopGenerating user"));
  EXPECT_TRUE(Logged("Destroy user"));
  CloseSensorSession();
  EXPECT_EQ(Log(), closed);
}

TEST_F(SensorSessionTest, AContextLeftOpenIsShutDownAtExit) {
  Install(kQuickFlow);
  // A child process opens the session and exits without closing it.
  EXPECT_EXIT(std::exit(OpenSensorSession() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = Log();
  const auto started = std::find(lines.begin(), lines.end(), "StartGenerating user");
  ASSERT_NE(started, lines.end());
  EXPECT_NE(std::find(started, lines.end(), "Destroy user"), lines.end());
  EXPECT_NE(std::find(started, lines.end(), "Destroy depth"), lines.end());
}
