// The calls the session makes into libOpenNI, as seen in front of libOpenNI: the call log
// library is preloaded into this test, so the order of the program's own calls shows, and
// nothing else.
#include <dlfcn.h>

#include <sstream>

#include "tests/tracking/ReplaySession.h"

namespace {

using TakeCallLog = std::size_t(char* out, std::size_t capacity);

std::vector<std::string> TakeCalls() {
  auto* take = reinterpret_cast<TakeCallLog*>(dlsym(RTLD_DEFAULT, "OpenNiCallLogTake"));
  if (take == nullptr) {
    ADD_FAILURE() << "the OpenNI call log library is not preloaded";
    return {};
  }
  std::string text(1 << 16, '\0');
  const std::size_t length = take(text.data(), text.size());
  EXPECT_LT(length, text.size());
  text.resize(std::min(length, text.size() - 1));
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FirstCalls(std::size_t count) {
  const std::vector<std::string> all = {
      "xnInit",
      "xnSetGlobalMirror 0",
      "xnCreateDepthGenerator",
      "xnSetMapOutputMode 640 480 30",
      "xnCreateUserGenerator",
      "xnIsCapabilitySupported User::Skeleton",
      "xnRegisterUserCallbacks",
      "xnRegisterCalibrationCallbacks",
      "xnIsCapabilitySupported User::PoseDetection",
      "xnRegisterToPoseCallbacks",
      "xnGetSkeletonCalibrationPose",
      "xnSetSkeletonProfile 2",
      "xnStartGeneratingAll",
  };
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

using SensorSessionCallsTest = ReplaySession;

}  // namespace

// Mirroring goes off for the whole context before any node exists, and the calibration pose is
// asked for before the skeleton profile is set; a session that stops early makes no later call.
TEST_F(SensorSessionCallsTest, OpeningAndClosingCallOpenNIInOrder) {
  const struct {
    const char* name;
    const char* settings;
    std::int32_t status;
    std::size_t calls;
  } cases[] = {
      {"a full session", "", 0, 13},
      {"no skeleton capability", "[user]\ncapabilities = pose_detection\n", -1, 6},
      {"no pose detection", "[user]\ncapabilities = skeleton\n", -1, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeCalls();
    EXPECT_EQ(Open(c.settings), c.status);
    EXPECT_EQ(TakeCalls(), FirstCalls(c.calls));
    CloseSensorSession();
    const std::vector<std::string> closing = {"xnStopGeneratingAll", "xnShutdown"};
    EXPECT_EQ(TakeCalls(), closing);
    TearDown();  // closes again, and removes this case's installation
    EXPECT_TRUE(TakeCalls().empty());  // a second close calls nothing
  }
}
