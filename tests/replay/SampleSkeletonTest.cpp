// OpenNI's own skeleton sample, run against the replay module: a program that knows nothing of
// it finds a user, sees the calibration pose, calibrates and tracks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "replay/testing/ReplayInstallation.h"

namespace {

constexpr const char* kSample = "/usr/bin/Sample-NiSimpleSkeleton";

}  // namespace

TEST(SampleSkeletonTest, OpenNIsSkeletonSampleTracksTheReplayedUser) {
  if (std::system((std::string("test -x ") + kSample).c_str()) != 0) {
    GTEST_SKIP() << "openni-utils is not installed";
  }
  // Real-time pacing, as the sample waits on the clock; a quick flow so it is soon tracking.
  replay::ReplayInstallation installation(
      "[user]\nappear = 0.2s\npose_delay = 0.2s\ncalibration_time = 0.2s\n");
  const std::string output = installation.Root() + "/sample.txt";
  // The sample reads /etc/openni/SamplesConfig.xml (a mirrored depth generator) and runs until
  // a key arrives on its standard input.
  const std::string command = "(sleep 2; echo q) | stdbuf -oL " + std::string(kSample) + " > " +
                              output + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(output);
  std::stringstream text;
  text << file.rdbuf();
  const std::string printed = text.str();
  for (const char* line : {"New User 1", "Pose Psi detected for user 1",
                           "Calibration started for user 1",
                           "Calibration complete, start tracking user 1", "user 1: head at ("}) {
    EXPECT_NE(printed.find(line), std::string::npos) << "missing '" << line << "' in:\n" << printed;
  }
}
