/*
 * Checks how settings text becomes a ReplaySettings value and how bad text is refused. The tests
 * that expect success go through Parse, which reports an error as a test failure and hands back
 * the filled struct. The table of refusals calls ParseSettings directly, since there the message
 * is what matters. The last test goes through ReadSettings with real files, to cover looking the
 * file up in a folder and putting its path in front of the message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "replay/Settings.h"

using namespace replay;

namespace {

// Relative paths in the text are resolved against the folder given here, /config. EXPECT_TRUE does
// not stop the test, so after a failed parse the caller still gets a struct and its own checks may
// fail as well.
ReplaySettings Parse(const std::string& text) {
  ReplaySettings settings;
  std::string error;
  EXPECT_TRUE(ParseSettings(text, "/config", settings, error)) << error;
  return settings;
}

}  // namespace

TEST(SettingsTest, DefaultsPlayTheDanceInRealTimeWithAQuickCalibration) {
  const ReplaySettings settings = Parse("");
  EXPECT_TRUE(settings.motionFile.empty());
  EXPECT_TRUE(settings.loop);
  EXPECT_EQ(settings.pacing, Pacing::RealTime);
  EXPECT_DOUBLE_EQ(settings.userAppears.amount, 1.0);
  EXPECT_FALSE(settings.userAppears.inFrames);
  // A time carries a never flag beside its amount, so "not lost at all" is read from the flag and
  // not from a special number.
  EXPECT_TRUE(settings.userLost.never);
  EXPECT_EQ(settings.poseName, "Psi");
  EXPECT_EQ(settings.calibrationPose, "Psi");
  // ASSERT ends the test when the size is wrong, because the next line reads element 0.
  ASSERT_EQ(settings.calibrations.size(), 1u);
  EXPECT_EQ(settings.calibrations[0], CalibrationOutcome::Succeed);
  EXPECT_EQ(settings.secondUser, SecondUser::None);
  EXPECT_TRUE(settings.claimsSkeleton);
  EXPECT_TRUE(settings.claimsPoseDetection);
  for (int i = 0; i < body::kJointCount; ++i) {
    EXPECT_EQ(settings.positionConfidence[i], 1.0f);
    EXPECT_EQ(settings.orientationConfidence[i], 1.0f);
  }
}

TEST(SettingsTest, ReadsEveryKind) {
  const ReplaySettings settings = Parse(
      "; the whole flow\n"
      "# either comment sign\n"
      "[motion]\n"
      "file = walks/01_01.bvh\n"
      "loop = no\n"
      "speed = 0.5\n"
      "[sensor]\n"
      "pacing = freerun\n"
      "log = /tmp/calls.log\n"
      "[user]\n"
      "appear = 30f\n"
      "lost = 2.5s\n"
      "pose_name = Wave\n"
      "calibration_pose = \"\"\n"
      "calibrations = fail, fail,succeed\n"
      "second_user = before\n"
      "capabilities = pose_detection\n");
  // The relative motion path is joined to /config, while the absolute log path below is kept as
  // written.
  EXPECT_EQ(settings.motionFile, "/config/walks/01_01.bvh");
  EXPECT_FALSE(settings.loop);
  EXPECT_DOUBLE_EQ(settings.speed, 0.5);
  EXPECT_EQ(settings.pacing, Pacing::FreeRun);
  EXPECT_EQ(settings.logFile, "/tmp/calls.log");
  // The suffix picks the unit and the number is kept as given: 30f is 30 frames, 2.5s is 2.5
  // seconds.
  EXPECT_TRUE(settings.userAppears.inFrames);
  EXPECT_DOUBLE_EQ(settings.userAppears.amount, 30.0);
  EXPECT_FALSE(settings.userLost.never);
  EXPECT_DOUBLE_EQ(settings.userLost.amount, 2.5);
  EXPECT_TRUE(settings.userCycle.never);
  EXPECT_EQ(settings.poseName, "Wave");
  EXPECT_EQ(settings.calibrationPose, "");
  // The list keeps its order and the space after a comma is optional, so "fail, fail,succeed"
  // gives three outcomes.
  ASSERT_EQ(settings.calibrations.size(), 3u);
  EXPECT_EQ(settings.calibrations[1], CalibrationOutcome::Fail);
  EXPECT_EQ(settings.calibrations[2], CalibrationOutcome::Succeed);
  EXPECT_EQ(settings.secondUser, SecondUser::Before);
  // A capabilities list replaces the default of claiming both, so leaving skeleton out withdraws
  // it.
  EXPECT_FALSE(settings.claimsSkeleton);
  EXPECT_TRUE(settings.claimsPoseDetection);
}

// The cycle line comes before the two times it depends on, so it can't be judged when it is read.
// With the whole text known, 0.5 < 2.5 < 4 holds and the round is accepted.
TEST(SettingsTest, ACycleTakesItsRoundFromAppearAndLostWhereverTheyStand) {
  const ReplaySettings settings = Parse("[user]\ncycle = 4s\nlost = 2.5s\nappear = 0.5s\n");
  EXPECT_FALSE(settings.userCycle.never);
  EXPECT_FALSE(settings.userCycle.inFrames);
  EXPECT_DOUBLE_EQ(settings.userCycle.amount, 4.0);
  // With never there is no round to check, so the text passes although lost is left at its default
  // of never, which a timed cycle would not allow.
  EXPECT_TRUE(Parse("[user]\ncycle = never\n").userCycle.never);
}

// The shoulder's own 0.5 is given before the general 0.9 and must not be overwritten by it, while
// the torso, with no orientation of its own, takes 0.9. Position works the other way round: only
// the torso is changed and the shoulder stays at 1.
TEST(SettingsTest, AJointsOwnConfidenceWinsWhereverTheDefaultStands) {
  const ReplaySettings settings = Parse(
      "[confidence]\n"
      "left_shoulder.orientation = 0.5\n"
      "orientation = 0.9\n"
      "torso.position = 0\n");
  const int torso = static_cast<int>(body::Joint::Torso);
  const int shoulder = static_cast<int>(body::Joint::LeftShoulder);
  EXPECT_EQ(settings.orientationConfidence[shoulder], 0.5f);
  EXPECT_EQ(settings.orientationConfidence[torso], 0.9f);
  EXPECT_EQ(settings.positionConfidence[torso], 0.0f);
  EXPECT_EQ(settings.positionConfidence[shoulder], 1.0f);
}

TEST(SettingsTest, RefusesBadLinesNamingLineAndKey) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // The cycle cases also lean on defaults. In "cycle in another unit" the text gives frames
  // throughout, but appear is left at its default of 1 second, so the units differ. A cycle error
  // names the line of the cycle key, even when appear and lost follow it.
  const Case cases[] = {
      {"key outside a section", "pacing = freerun\n", "line 1: key 'pacing' outside a section"},
      {"unknown section", "[camera]\n", "line 1: unknown section [camera]"},
      {"open section", "[user\n", "line 1: a section name must end with ']'"},
      {"unknown key", "[user]\n\nappears = 1s\n", "line 3: unknown key 'appears' in [user]"},
      {"key of another section", "[motion]\npacing = freerun\n", "unknown key 'pacing' in [motion]"},
      {"no equals sign", "[motion]\nloop\n", "line 2: expected key = value"},
      {"bad bool", "[motion]\nloop = maybe\n", "loop: expected yes or no"},
      {"speed not a number", "[motion]\nspeed = fast\n", "speed: expected a number"},
      {"speed zero", "[motion]\nspeed = 0\n", "speed: expected a number from 0.01 to 100"},
      {"height too small", "[motion]\nheight = 100\n", "height: expected a number from 500 to 3000"},
      {"pacing", "[sensor]\npacing = fast\n", "pacing: expected realtime or freerun"},
      {"time without unit", "[user]\nappear = 30\n", "appear: expected a time such as 1.5s or 30f"},
      {"time negative", "[user]\nappear = -1s\n", "appear: expected a time"},
      {"never where it cannot be", "[user]\npose_delay = never\n", "pose_delay: expected a time"},
      {"part frame", "[user]\nappear = 1.5f\n", "appear: a frame count must be whole"},
      {"lost as a word", "[user]\nlost = later\n", "lost: expected a time such as 1.5s or 30f, or never"},
      {"empty pose name", "[user]\npose_name =\n", "pose_name: name must not be empty"},
      {"long pose name", "[user]\npose_name = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
       "pose_name: name too long"},
      {"no outcomes", "[user]\ncalibrations =\n", "calibrations: expected at least one outcome"},
      {"bad outcome", "[user]\ncalibrations = fail, win\n", "calibrations: expected a list of succeed and fail"},
      {"bad second user", "[user]\nsecond_user = both\n", "second_user: expected none, before or after"},
      {"bad capability", "[user]\ncapabilities = skeleton, hands\n",
       "capabilities: expected a list of skeleton and pose_detection"},
      {"confidence above one", "[confidence]\nposition = 1.5\n", "position: expected a number from 0 to 1"},
      {"unknown joint", "[confidence]\nleft_wrist.position = 1\n", "unknown key 'left_wrist.position'"},
      {"unknown confidence kind", "[confidence]\ntorso.angle = 1\n", "unknown key 'torso.angle'"},
      // A cycle is checked once the file is read, against the appear and lost given anywhere.
      {"cycle of nothing", "[user]\ncycle = 0f\nappear = 0f\nlost = 0f\n", "line 2: cycle: a cycle must be longer"},
      {"cycle never lost", "[user]\nappear = 0f\ncycle = 10f\n", "line 3: cycle: lost must be a time"},
      {"cycle in another unit", "[user]\ncycle = 10f\nlost = 5f\n", "cycle: appear and lost must be given in the cycle's unit"},
      {"lost at the round's end", "[user]\ncycle = 2s\nlost = 2s\n", "cycle: needs appear < lost < cycle"},
      {"lost before appear", "[user]\ncycle = 10f\nappear = 5f\nlost = 5f\n", "cycle: needs appear < lost < cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so that a message left by one case can't satisfy the next.
    ReplaySettings settings;
    std::string error;
    EXPECT_FALSE(ParseSettings(c.text, "/config", settings, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << "message: " << error;
  }
}

TEST(SettingsTest, AFolderWithoutTheFileGivesTheDefaultsAndABadFileIsNamed) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sorvelin-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ReplaySettings settings;
  std::string error;
  // The folder exists but holds no settings file yet, which counts as success and not as an error.
  EXPECT_TRUE(ReadSettings(folder.string(), settings, error)) << error;
  EXPECT_TRUE(ReadSettings("", settings, error)) << error;
  EXPECT_EQ(settings.pacing, Pacing::RealTime);

  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // ReadSettings opens the file.
  std::ofstream(folder / kSettingsFileName) << "[sensor]\npacing = freerun\n[motion]\nfile = a.bvh\n";
  EXPECT_TRUE(ReadSettings(folder.string(), settings, error)) << error;
  EXPECT_EQ(settings.pacing, Pacing::FreeRun);
  // For a file on disk, relative paths start from the folder that holds it.
  EXPECT_EQ(settings.motionFile, (folder / "a.bvh").string());

  // Opening the stream again empties the file first, so none of the earlier keys remain.
  std::ofstream(folder / kSettingsFileName) << "[sensor]\npacing = slow\n";
  EXPECT_FALSE(ReadSettings(folder.string(), settings, error));
  // Compared whole, unlike in the table above, to fix the order of path, line, key and reason.
  EXPECT_EQ(error, (folder / kSettingsFileName).string() +
                       ": line 2: pacing: expected realtime or freerun");
  std::filesystem::remove_all(folder);
}
