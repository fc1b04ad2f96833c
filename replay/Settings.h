#pragma once
// The replay module's settings: which motion it plays, how it paces frames, and the scripted
// flow of the user it plays. Read from SorvelinReplay.ini in the configuration folder that
// OpenNI's modules.xml names for the module; every key is described in replay/README.md.
#include <string>
#include <string_view>
#include <vector>

#include "body/Joints.h"
#include "nimodule/SceneClock.h"

namespace replay {

inline constexpr const char* kSettingsFileName = "SorvelinReplay.ini";

enum class Pacing { RealTime, FreeRun };
enum class SecondUser { None, Before, After };
enum class CalibrationOutcome { Succeed, Fail };

// A moment given in seconds ("1.5s") or in frames ("30f"), or never.
struct TimeSpec {
  double amount = 0.0;
  bool inFrames = false;
  bool never = false;

  static TimeSpec Seconds(double seconds) { return {seconds, false, false}; }
  static TimeSpec Frames(double frames) { return {frames, true, false}; }
  static TimeSpec Never() { return {0.0, false, true}; }
};

using nimodule::SceneClock;

// Whether the moment the time names, counted from since, has come by now.
inline bool Reached(const TimeSpec& spec, const SceneClock& since, const SceneClock& now) {
  if (spec.never) return false;
  if (spec.inFrames) return static_cast<double>(now.frame - since.frame) >= spec.amount;
  return now.seconds - since.seconds >= spec.amount - 1e-9;
}

struct ReplaySettings {
  // [motion]
  std::string motionFile;  // BVH file; empty plays the built-in dance
  bool loop = true;
  double speed = 1.0;
  double heightMm = 1700.0;
  double distanceMm = 2000.0;
  // [sensor]
  Pacing pacing = Pacing::RealTime;
  std::string logFile;  // calls made to the module are appended here; empty: no log
  // [user]
  TimeSpec userAppears = TimeSpec::Seconds(1.0);
  TimeSpec userLost = TimeSpec::Never();
  // The users' round repeats every cycle: appear and lost count from each round's start, so the
  // users come back. Never: one round that lasts for ever.
  TimeSpec userCycle = TimeSpec::Never();
  TimeSpec poseDelay = TimeSpec::Seconds(1.0);        // from pose detection start to the pose
  TimeSpec calibrationTime = TimeSpec::Seconds(0.5);  // from request to the end of calibration
  std::string poseName = "Psi";                        // the pose reported as detected
  std::string calibrationPose = "Psi";                 // empty: the skeleton names no pose
  std::vector<CalibrationOutcome> calibrations{CalibrationOutcome::Succeed};  // the last repeats
  SecondUser secondUser = SecondUser::None;
  bool claimsSkeleton = true;
  bool claimsPoseDetection = true;
  // [confidence]
  float positionConfidence[body::kJointCount];
  float orientationConfidence[body::kJointCount];

  ReplaySettings();
};

// Parses settings text. Relative paths are taken from baseDirectory. On failure returns false
// with a message naming the line.
bool ParseSettings(std::string_view text, const std::string& baseDirectory,
                   ReplaySettings& settings, std::string& error);

// Reads SorvelinReplay.ini from the configuration folder; a folder without the file (or none)
// gives the defaults.
bool ReadSettings(const std::string& configurationDirectory, ReplaySettings& settings,
                  std::string& error);

}  // namespace replay
