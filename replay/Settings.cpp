/*
 * Turns settings text into a ReplaySettings. Each line passes through one parser object that
 * remembers the current section and looks up a setter for the key. The setter checks the value and
 * stores it, or returns a message that gains the key and line number on its way out. Rules
 * spanning several keys wait until the last line is read, since keys may come in any order. The
 * first problem ends the parse, leaving the settings partly filled, so use the result only when
 * the call returns true.
 */
#include "replay/Settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "nimodule/SettingsFile.h"

namespace replay {
namespace {

// Carriage return counts as blank because lines are cut at '\n' alone, so CRLF text would
// otherwise leave one on each value. The result is a view into the caller's text and lives no
// longer than that text.
std::string_view Trim(std::string_view text) {
  const char* kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Blank text gives no items, but an empty place between or after commas is kept as an empty item:
// "succeed," yields "succeed" and "". The callers compare items with fixed words, so a stray comma
// is rejected, not ignored.
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> items;
  if (Trim(text).empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    items.push_back(Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// The whole text must be the number, so "1.5x" and "1.5 " fail. from_chars ignores the locale, so
// the decimal sign is always a point. It also accepts "inf" and "nan", which isfinite turns away.
// The output may be overwritten even on failure, so callers pass a local.
bool ParseDouble(std::string_view text, double& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value);
}

// Empty when the value was taken, else why not.
using Setter = std::function<std::string(std::string_view value)>;

std::string SetBool(std::string_view value, bool& target) {
  if (value == "yes" || value == "true" || value == "on" || value == "1") {
    target = true;
  } else if (value == "no" || value == "false" || value == "off" || value == "0") {
    target = false;
  } else {
    return "expected yes or no";
  }
  return {};
}

// Both bounds are allowed values. The target is written only after the checks, so a refused number
// leaves the old value in place.
std::string SetNumber(std::string_view value, double low, double high, double& target) {
  double number = 0.0;
  if (!ParseDouble(value, number)) return "expected a number";
  if (number < low || number > high) {
    std::ostringstream message;
    message << "expected a number from " << low << " to " << high;
    return message.str();
  }
  target = number;
  return {};
}

// The last character is the unit and the rest must parse as a number: "30f" gives 30 frames and
// "1.5s" gives 1.5 seconds, while "1.5 s" fails on the inner space. "never" is accepted only for
// keys whose caller allows it.
std::string SetTime(std::string_view value, bool allowNever, TimeSpec& target) {
  if (allowNever && value == "never") {
    target = TimeSpec::Never();
    return {};
  }
  const char* kExpected = allowNever ? "expected a time such as 1.5s or 30f, or never"
                                     : "expected a time such as 1.5s or 30f";
  // Shortest valid form is a digit and a unit. This also protects the back() call below from an
  // empty value.
  if (value.size() < 2) return kExpected;
  const char unit = value.back();
  double amount = 0.0;
  if ((unit != 's' && unit != 'f') || !ParseDouble(value.substr(0, value.size() - 1), amount) ||
      amount < 0.0 || amount > 1e7) {
    return kExpected;
  }
  // Frames are counted in whole steps, so "1.5f" is refused although "1.5s" is fine.
  if (unit == 'f' && amount != std::floor(amount)) return "a frame count must be whole";
  target = unit == 'f' ? TimeSpec::Frames(amount) : TimeSpec::Seconds(amount);
  return {};
}

std::string SetName(std::string_view value, bool allowEmpty, std::string& target) {
  // OpenNI's names hold at most 80 characters with the terminator.
  if (value.size() >= 80) return "name too long";
  if (!allowEmpty && value.empty()) return "name must not be empty";
  target = std::string(value);
  return {};
}

// Order and repeats are kept, so "fail, fail, succeed" makes three entries. The list replaces the
// default one instead of adding to it, and it can't become empty because the last entry is the one
// that repeats.
std::string SetCalibrations(std::string_view value, std::vector<CalibrationOutcome>& target) {
  std::vector<CalibrationOutcome> outcomes;
  for (std::string_view item : SplitList(value)) {
    if (item == "succeed") {
      outcomes.push_back(CalibrationOutcome::Succeed);
    } else if (item == "fail") {
      outcomes.push_back(CalibrationOutcome::Fail);
    } else {
      return "expected a list of succeed and fail";
    }
  }
  if (outcomes.empty()) return "expected at least one outcome";
  target = outcomes;
  return {};
}

// The value is the complete set of claims: a capability left out is switched off, though both
// default to on. "skeleton" alone therefore drops pose detection, and an empty value drops both.
std::string SetCapabilities(std::string_view value, ReplaySettings& settings) {
  bool skeleton = false, pose = false;
  for (std::string_view item : SplitList(value)) {
    if (item == "skeleton") {
      skeleton = true;
    } else if (item == "pose_detection") {
      pose = true;
    } else {
      return "expected a list of skeleton and pose_detection";
    }
  }
  settings.claimsSkeleton = skeleton;
  settings.claimsPoseDetection = pose;
  return {};
}

// An optional target keeps "not given" apart from a given 0, which ApplyConfidences needs to
// choose between a joint's value and the default.
std::string SetConfidence(std::string_view value, std::optional<float>& target) {
  double number = 0.0;
  const std::string problem = SetNumber(value, 0.0, 1.0, number);
  if (!problem.empty()) return problem;
  target = static_cast<float>(number);
  return {};
}

// Absolute paths pass unchanged. With an empty base directory a relative path stays relative.
std::string ResolvePath(std::string_view value, const std::string& baseDirectory) {
  std::filesystem::path path{std::string(value)};
  if (path.is_relative() && !baseDirectory.empty()) path = std::filesystem::path(baseDirectory) / path;
  return path.string();
}

// Good for one Parse call, as the section, line number and collected confidences are never reset.
// It holds references to the base directory and the settings, so both must outlive it.
class SettingsParser {
 public:
  SettingsParser(const std::string& baseDirectory, ReplaySettings& settings)
      : base_(baseDirectory), settings_(settings) {}

  bool Parse(std::string_view text, std::string& error) {
    std::size_t start = 0;
    // The test is <= so that empty text, or the end after a final newline, still counts as one
    // blank line. The break below ends the loop at the last line.
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line =
          Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      ++lineNumber_;
      const std::string problem = ParseLine(line);
      if (!problem.empty()) {
        error = "line " + std::to_string(lineNumber_) + ": " + problem;
        return false;
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    // Runs after all lines because appear, lost and cycle may stand in any order. The message
    // names the line of the cycle key, not the last line read.
    const std::string cycleProblem = CheckCycle();
    if (!cycleProblem.empty()) {
      error = "line " + std::to_string(cycleLine_) + ": cycle: " + cycleProblem;
      return false;
    }
    ApplyConfidences();
    return true;
  }

 private:
  std::string ParseLine(std::string_view line) {
    // Comments are recognised only at the start of a line. In "speed = 2 ; fast" the tail belongs
    // to the value and makes the number invalid.
    if (line.empty() || line.front() == ';' || line.front() == '#') return {};
    if (line.front() == '[') {
      // A lone "[" fails here, so the line has at least two characters when the brackets are cut
      // off below.
      if (line.back() != ']') return "a section name must end with ']'";
      section_ = std::string(Trim(line.substr(1, line.size() - 2)));
      if (section_ != "motion" && section_ != "sensor" && section_ != "user" &&
          section_ != "confidence") {
        return "unknown section [" + section_ + "]";
      }
      return {};
    }
    // Only the first '=' splits the line, so a value such as a path may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return "expected key = value";
    const std::string key(Trim(line.substr(0, equals)));
    std::string_view value = Trim(line.substr(equals + 1));
    // One pair of quotes is removed after trimming, which lets a value keep blanks at its ends.
    // The size test stops a single '"' from counting as both quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (section_.empty()) return "key '" + key + "' outside a section";
    const Setter setter = FindSetter(key);
    if (!setter) return "unknown key '" + key + "' in [" + section_ + "]";
    const std::string problem = setter(value);
    return problem.empty() ? problem : key + ": " + problem;
  }

  // An empty function means the key is unknown in the current section. Lambdas capturing s refer
  // to the settings object itself, so they stay valid after this returns; those that also need
  // parser state capture this.
  Setter FindSetter(const std::string& key) {
    ReplaySettings& s = settings_;
    if (section_ == "motion") {
      if (key == "file") {
        return [this](std::string_view v) {
          // An empty value has its own meaning, the built-in dance, so it must not be resolved
          // into the base directory's path.
          settings_.motionFile = v.empty() ? std::string() : ResolvePath(v, base_);
          return std::string();
        };
      }
      if (key == "loop") return [&s](std::string_view v) { return SetBool(v, s.loop); };
      if (key == "speed") return [&s](std::string_view v) { return SetNumber(v, 0.01, 100.0, s.speed); };
      if (key == "height") return [&s](std::string_view v) { return SetNumber(v, 500.0, 3000.0, s.heightMm); };
      if (key == "distance") {
        return [&s](std::string_view v) { return SetNumber(v, 500.0, 8000.0, s.distanceMm); };
      }
    } else if (section_ == "sensor") {
      if (key == "pacing") {
        return [&s](std::string_view v) {
          if (v == "realtime") {
            s.pacing = Pacing::RealTime;
          } else if (v == "freerun") {
            s.pacing = Pacing::FreeRun;
          } else {
            return std::string("expected realtime or freerun");
          }
          return std::string();
        };
      }
      if (key == "log") {
        return [this](std::string_view v) {
          settings_.logFile = v.empty() ? std::string() : ResolvePath(v, base_);
          return std::string();
        };
      }
    } else if (section_ == "user") {
      if (key == "appear") return [&s](std::string_view v) { return SetTime(v, false, s.userAppears); };
      if (key == "lost") return [&s](std::string_view v) { return SetTime(v, true, s.userLost); };
      if (key == "cycle") {
        return [this](std::string_view v) {
          // Remembered for the later cycle check. If the key is repeated, the last line counts, as
          // does its value.
          cycleLine_ = lineNumber_;
          return SetTime(v, true, settings_.userCycle);
        };
      }
      if (key == "pose_delay") return [&s](std::string_view v) { return SetTime(v, false, s.poseDelay); };
      if (key == "calibration_time") {
        return [&s](std::string_view v) { return SetTime(v, false, s.calibrationTime); };
      }
      if (key == "pose_name") return [&s](std::string_view v) { return SetName(v, false, s.poseName); };
      if (key == "calibration_pose") {
        return [&s](std::string_view v) { return SetName(v, true, s.calibrationPose); };
      }
      if (key == "calibrations") {
        return [&s](std::string_view v) { return SetCalibrations(v, s.calibrations); };
      }
      if (key == "second_user") {
        return [&s](std::string_view v) {
          if (v == "none") {
            s.secondUser = SecondUser::None;
          } else if (v == "before") {
            s.secondUser = SecondUser::Before;
          } else if (v == "after") {
            s.secondUser = SecondUser::After;
          } else {
            return std::string("expected none, before or after");
          }
          return std::string();
        };
      }
      if (key == "capabilities") return [&s](std::string_view v) { return SetCapabilities(v, s); };
    } else if (section_ == "confidence") {
      return FindConfidenceSetter(key);
    }
    return nullptr;
  }

  // position, orientation, or <joint>.position / <joint>.orientation
  Setter FindConfidenceSetter(const std::string& key) {
    if (key == "position") {
      return [this](std::string_view v) { return SetConfidence(v, defaultPosition_); };
    }
    if (key == "orientation") {
      return [this](std::string_view v) { return SetConfidence(v, defaultOrientation_); };
    }
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) return nullptr;
    const std::string joint = key.substr(0, dot), kind = key.substr(dot + 1);
    const std::optional<body::Joint> named = body::JointFromSettingsName(joint);
    if (!named) return nullptr;
    // The index is a local, so the setters below copy it.
    const int i = body::IndexOf(*named);
    if (kind == "position") {
      return [this, i](std::string_view v) { return SetConfidence(v, position_[i]); };
    }
    if (kind == "orientation") {
      return [this, i](std::string_view v) { return SetConfidence(v, orientation_[i]); };
    }
    return nullptr;
  }

  // A round's moments are counted in the cycle's own unit from the round's start, so they must be
  // given in that unit, and the users must both appear and leave within each round.
  std::string CheckCycle() const {
    const TimeSpec& cycle = settings_.userCycle;
    if (cycle.never) return {};
    const TimeSpec& appear = settings_.userAppears;
    const TimeSpec& lost = settings_.userLost;
    if (cycle.amount <= 0.0) return "a cycle must be longer than 0";
    if (lost.never) return "lost must be a time for the users to come back";
    if (appear.inFrames != cycle.inFrames || lost.inFrames != cycle.inFrames) {
      return "appear and lost must be given in the cycle's unit";
    }
    if (!(appear.amount < lost.amount && lost.amount < cycle.amount)) {
      return "needs appear < lost < cycle";
    }
    return {};
  }

  // A joint's own value wins over the default of its kind, wherever in the file either stands.
  void ApplyConfidences() {
    for (int i = 0; i < body::kJointCount; ++i) {
      // Falls back from the joint's own value to the kind's default, then to 1. With a default of
      // 0.5, a joint given 0.9 keeps 0.9 and the others get 0.5.
      settings_.positionConfidence[i] = position_[i].value_or(defaultPosition_.value_or(1.0f));
      settings_.orientationConfidence[i] =
          orientation_[i].value_or(defaultOrientation_.value_or(1.0f));
    }
  }

  const std::string& base_;
  ReplaySettings& settings_;
  std::string section_;
  int lineNumber_ = 0;
  int cycleLine_ = 0;
  std::optional<float> defaultPosition_, defaultOrientation_;
  std::optional<float> position_[body::kJointCount], orientation_[body::kJointCount];
};

}  // namespace

// The confidence arrays have no initialisers in the struct, so they are filled here; without this
// a default object would hold indeterminate values.
ReplaySettings::ReplaySettings() {
  for (int i = 0; i < body::kJointCount; ++i) {
    positionConfidence[i] = 1.0f;
    orientationConfidence[i] = 1.0f;
  }
}

bool ParseSettings(std::string_view text, const std::string& baseDirectory,
                   ReplaySettings& settings, std::string& error) {
  // Starting from defaults means a key absent from the text never keeps a value from an earlier
  // parse.
  settings = ReplaySettings{};
  return SettingsParser(baseDirectory, settings).Parse(text, error);
}

bool ReadSettings(const std::string& configurationDirectory, ReplaySettings& settings, std::string& error) {
  // Done before reading, so the defaults also stand when the file is absent or can't be read.
  settings = ReplaySettings{};
  nimodule::SettingsFileText file;
  if (!nimodule::ReadSettingsFile(configurationDirectory, kSettingsFileName, file, error)) return false;
  if (!file.present) return true;
  if (!ParseSettings(file.text, configurationDirectory, settings, error)) {
    error = file.path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace replay
