/*
 * Checks how settings text becomes a CameraSettings and how mistakes in it are reported. Most
 * tests hand text straight to ParseSettings, with the folder that relative paths are resolved
 * against; the last goes through ReadSettings and a real file in a temporary folder. Error
 * messages are compared whole, so any change to their wording, ranges or line numbers has to be
 * made here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "camera/Settings.h"

using namespace camera;

namespace {

TEST(CameraSettings, ReadsEveryKey) {
  const char* text = R"(; a webcam on the second device
[camera]
device = /dev/video2
file = clips/dance.avi
width = 1280
height = 720
fps = 15
format = mjpeg
field_of_view = 78.5
pacing = freerun
loop = no
[pose]
model = lite
threads = 4
weights = nets
[user]
lost_after = 2.5s
pose_tolerance = 20
pose_hold = 0.3s
calibration_time = 1s
calibration_pose = ""
calibration_needs_pose = no
[sensor]
log = "calls.log"
)";
  CameraSettings s;
  std::string error;
  // The second argument is put before the relative paths, so clips/dance.avi becomes
  // /etc/cam/clips/dance.avi, while the absolute device path stays as written.
  ASSERT_TRUE(ParseSettings(text, "/etc/cam", s, error)) << error;
  EXPECT_EQ(s.device, "/dev/video2");
  EXPECT_EQ(s.file, "/etc/cam/clips/dance.avi");
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, 720);
  EXPECT_EQ(s.framesPerSecond, 15);
  EXPECT_EQ(s.format, PictureFormat::Mjpeg);
  EXPECT_DOUBLE_EQ(s.fieldOfViewDegrees, 78.5);
  EXPECT_EQ(s.pacing, Pacing::FreeRun);
  EXPECT_FALSE(s.loop);
  EXPECT_EQ(s.model, PoseModel::Lite);
  EXPECT_EQ(s.threads, 4);
  EXPECT_EQ(s.weightsFolder, "/etc/cam/nets");
  EXPECT_DOUBLE_EQ(s.lostAfterSeconds, 2.5);
  EXPECT_DOUBLE_EQ(s.poseToleranceDegrees, 20);
  EXPECT_DOUBLE_EQ(s.poseHoldSeconds, 0.3);
  EXPECT_DOUBLE_EQ(s.calibrationSeconds, 1.0);
  EXPECT_EQ(s.calibrationPose, "");
  EXPECT_FALSE(s.calibrationNeedsPose);
  // The quotes around the value are dropped before the folder is put in front.
  EXPECT_EQ(s.logFile, "/etc/cam/calls.log");
  // s arrives with 4 threads from the text above, so auto has to replace a number already set.
  ASSERT_TRUE(ParseSettings("[pose]\nthreads = auto", "", s, error)) << error;
  EXPECT_EQ(s.threads, kAutoThreads);
}

TEST(CameraSettings, RefusesBadValuesNamingTheLineAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[camera]\nwidth = 100", "line 2: width: expected a whole number from 160 to 4096"},
      {"[camera]\nheight = 480.5", "line 2: height: expected a whole number from 120 to 4096"},
      {"[camera]\nfps = 0", "line 2: fps: expected a whole number from 1 to 120"},
      {"[camera]\nformat = h264", "line 2: format: expected any, mjpeg or yuyv"},
      {"[camera]\nfield_of_view = 170", "line 2: field_of_view: expected a number from 20 to 160"},
      {"[camera]\ndevice =", "line 2: device: expected a device path such as /dev/video0"},
      {"[camera]\npacing = fast", "line 2: pacing: expected realtime or freerun"},
      {"[camera]\nloop = maybe", "line 2: loop: expected yes or no"},
      {"[pose]\nmodel = huge", "line 2: model: expected lite, full or heavy"},
      {"[pose]\nthreads = 0", "line 2: threads: expected a whole number from 1 to 64, or auto"},
      {"[pose]\nthreads = Auto", "line 2: threads: expected a whole number from 1 to 64, or auto"},
      {"[pose]\nweights = \"\"", "line 2: weights: expected the folder of the converted pose networks"},
      {"[user]\nlost_after = 1", "line 2: lost_after: expected a time in seconds from 0s to 60s"},
      {"[user]\npose_hold = -1s", "line 2: pose_hold: expected a time in seconds from 0s to 10s"},
      {"[user]\npose_tolerance = nan", "line 2: pose_tolerance: expected a number from 5 to 60"},
      {"[user]\ncalibration_needs_pose = 2", "line 2: calibration_needs_pose: expected yes or no"},
      {"\n\n[lens]", "line 3: unknown section [lens], expected [camera], [pose], [user] or [sensor]"},
      {"[camera\n", "line 1: expected a section name ending with ']'"},
      {"[camera]\nzoom = 2", "line 2: unknown key 'zoom' in [camera]"},
      {"[user]\nwidth = 640", "line 2: unknown key 'width' in [user]"},
      {"width = 640", "line 1: key 'width' outside a section"},
      {"[camera]\nwidth 640", "line 2: expected key = value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // New settings and an empty error for each case, so no message can be left over from the case
    // before.
    CameraSettings s;
    std::string error;
    EXPECT_FALSE(ParseSettings(c.text, "", s, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CameraSettings, FileErrorsNameTheFileAMissingFileGivesTheDefaultsAndAByteOrderMarkIsSkipped) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("camera-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  CameraSettings s;
  // A value no file could set, as widths start at 160; finding 640 afterwards proves that a
  // missing file resets the settings instead of leaving them alone.
  s.width = 1;
  std::string error;
  EXPECT_TRUE(ReadSettings(folder.string(), s, error)) << error;
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.device, "/dev/video0");

  std::ofstream(folder / kSettingsFileName) << "[camera]\n\nfps = 1000\n";
  EXPECT_FALSE(ReadSettings(folder.string(), s, error));
  EXPECT_EQ(error, (folder / kSettingsFileName).string() + ": line 3: fps: expected a whole number from 1 to 120");

  // A UTF-8 byte order mark, as some editors write, is no part of the first line.
  std::ofstream(folder / kSettingsFileName) << "\xEF\xBB\xBF[camera]\nfps = 15\n";
  EXPECT_TRUE(ReadSettings(folder.string(), s, error)) << error;
  EXPECT_EQ(s.framesPerSecond, 15);
  // Reached even when a check above fails, since EXPECT lets the test go on where ASSERT would
  // return and leave the folder behind.
  std::filesystem::remove_all(folder);
}

}  // namespace
