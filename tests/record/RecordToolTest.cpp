// sorvelin-record as a user runs it, on the replay sensor: what it says on the way to a
// recording, how a recording ends (the time, a lost person, Ctrl+C or SIGTERM), and the files it
// never writes (nobody tracked, a place it cannot write, bad arguments).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "replay/Bvh.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/record/RecorderProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFreeRun = "[sensor]\npacing = freerun\n";

// Each line must match its pattern, and there must be no others.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  ASSERT_EQ(lines.size(), patterns.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
        << "line " << i + 1 << ": " << lines[i] << "\n  does not match " << patterns[i];
  }
}

// The files a folder holds, by name.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

replay::BvhMotion ReadRecording(const std::string& path) {
  replay::BvhMotion motion;
  std::string error;
  EXPECT_TRUE(replay::ReadBvhFile(path, motion, error)) << error;
  return motion;
}

struct FlowCase {
  const char* name;
  std::string settings;
  std::vector<std::string> arguments;  // after the output file
  std::vector<std::string> lines;      // patterns
  double longestSeconds;               // of the recording
};
void PrintTo(const FlowCase& flow, std::ostream* out) { *out << flow.name; }

class RecordFlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(RecordFlowTest, SaysEachPhaseAndWritesTheRecording) {
  const FlowCase& flow = GetParam();
  replay::ReplayInstallation installation(kFreeRun + flow.settings);
  const std::string output = installation.Root() + "/me.bvh";
  std::vector<std::string> arguments = {output};
  arguments.insert(arguments.end(), flow.arguments.begin(), flow.arguments.end());
  std::vector<std::string> lines;
  ASSERT_EQ(RunRecorder(arguments, lines), 0);
  std::vector<std::string> expected = flow.lines;
  expected.push_back("wrote " + output +
                     R"(: [0-9.]+ s, [0-9]+ frames at 30 Hz; its rest pose is [0-9]+ mm tall .*)");
  ExpectLines(lines, expected);
  const replay::BvhMotion motion = ReadRecording(output);
  EXPECT_LE((motion.frameCount - 1) * motion.frameTime, flow.longestSeconds + 1e-6);
  for (const std::string& name : FilesIn(installation.Root())) {
    EXPECT_EQ(name.rfind(".me.bvh", 0), std::string::npos) << "a temporary was left: " << name;
  }
}

const std::string kPose = "take the calibration pose: Psi";
const std::string kPoseAgain = "the calibration failed; take the calibration pose again: Psi";

INSTANTIATE_TEST_SUITE_P(
    Flows, RecordFlowTest,
    ::testing::Values(
        FlowCase{"WithThePose",
                 "",
                 {"--seconds", "1"},
                 {"waiting for a person", kPose, "calibrating", "recording: 1.0 s"},
                 1.0},
        // A skeleton that names no calibration pose is calibrated at once.
        FlowCase{"WithoutAPose",
                 "[user]\ncalibration_pose = \"\"\n",
                 {"--seconds", "1"},
                 {"waiting for a person", "calibrating", "recording: 1.0 s"},
                 1.0},
        // Failed calibrations ask for the pose again; a bystander who never calibrates is passed
        // over.
        FlowCase{"AfterFailedCalibrations",
                 "[user]\ncalibrations = fail, fail, succeed\nsecond_user = before\n",
                 {"--seconds", "0.5", "--rate", "30"},
                 {"waiting for a person", kPose, "calibrating", kPoseAgain, "calibrating",
                  kPoseAgain, "calibrating", "recording: 0.5 s"},
                 0.5},
        // The user leaves half a second after being tracked (at 2.5 s): the recording ends there.
        FlowCase{"UntilThePersonIsLost",
                 "[user]\nlost = 3s\n",
                 {},
                 {"waiting for a person", kPose, "calibrating", "recording: until Ctrl\\+C",
                  R"(the person was lost after 0\.[0-9] s; the recording ends there)"},
                 0.6}),
    [](const auto& test) { return std::string(test.param.name); });

class RecordStopTest : public ::testing::TestWithParam<int> {};

// Stopped while recording, it writes what it has as a complete file.
TEST_P(RecordStopTest, KeepsWhatWasRecorded) {
  // Real-time frames, so that the recording is still going when the signal comes.
  replay::ReplayInstallation installation(
      "[user]\nappear = 0.1s\npose_delay = 0.1s\ncalibration_time = 0.1s\n");
  const std::string output = installation.Root() + "/me.bvh";
  RecorderProcess recorder({output, "--seconds", "600"});
  std::string line;
  while (recorder.NextLine(line) && line.rfind("recording:", 0) != 0) {
  }
  ASSERT_EQ(line, "recording: 600.0 s") << ::testing::PrintToString(recorder.Lines());
  recorder.Signal(GetParam());
  ASSERT_EQ(recorder.Finish(), 0) << ::testing::PrintToString(recorder.Lines());
  const std::vector<std::string> lines = recorder.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(R"(stopped after [0-9.]+ s)")))
      << lines[lines.size() - 2];
  const replay::BvhMotion motion = ReadRecording(output);
  EXPECT_GE(motion.frameCount, 1);
  EXPECT_LT((motion.frameCount - 1) * motion.frameTime, 600.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordStopTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& test) {
                           return test.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(RecordToolTest, NobodyTrackedInTimeWritesNothing) {
  replay::ReplayInstallation installation(std::string(kFreeRun) + "[user]\ncalibrations = fail\n");
  const fs::path folder = fs::path(installation.Root()) / "out";
  fs::create_directory(folder);
  std::vector<std::string> lines;
  EXPECT_EQ(RunRecorder({(folder / "me.bvh").string(), "--wait", "1"}, lines), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "nobody was tracked within 1.0 s; nothing was written");
  EXPECT_TRUE(FilesIn(folder).empty());
}

// Refused at once, naming the file, before anyone is waited for.
TEST(RecordToolTest, AFileThatCannotBeWrittenIsNamed) {
  replay::ReplayInstallation installation(kFreeRun);
  const std::string missing = installation.Root() + "/no-such-folder/me.bvh";
  const std::string folder = installation.Root() + "/a-folder";
  fs::create_directory(folder);
  for (const std::string& output : {missing, folder}) {
    SCOPED_TRACE(output);
    std::vector<std::string> lines;
    EXPECT_EQ(RunRecorder({output}, lines), 2);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("sorvelin-record: cannot write " + output + ": ", 0), 0u) << lines[0];
  }
}

TEST(RecordToolTest, BadArgumentsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.bvh", "b.bvh"},
      {"a.bvh", "--seconds"},
      {"a.bvh", "--seconds", "0"},
      {"a.bvh", "--wait", "-1"},
      {"a.bvh", "--rate", "fast"},
      {"a.bvh", "--speed", "2"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    std::vector<std::string> lines;
    EXPECT_EQ(RunRecorder(arguments, lines), 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("sorvelin-record: ", 0), 0u);
    EXPECT_FALSE(fs::exists("a.bvh"));
  }
}

}  // namespace
