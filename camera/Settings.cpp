/*
 * Reads the settings text line by line into a CameraSettings. Keys builds a table that ties each
 * section and name to a setter, which checks the value and writes it straight into the caller's
 * settings; ParseLine finds the setter, with the current section carried from line to line.
 * Success is an empty string throughout, and a problem gains the key's name, the line number and
 * the file's path on its way out. Reading starts from the defaults and stops at the first problem,
 * when values from earlier lines have already been stored.
 */
#include "camera/Settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "nimodule/SettingsFile.h"

namespace camera {
namespace {

constexpr std::size_t kMaxNameLength = 79;  // OpenNI's names hold 80 characters with the end

// Removing "\r" lets files with Windows line ends parse. The result is a view into the given text
// and lives no longer than it.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Empty when the value was taken, else what was expected.
using Setter = std::function<std::string(std::string_view)>;

struct Key {
  const char* section;
  const char* name;
  Setter set;
};

// The whole value must be used up, so "60deg" is refused. from_chars ignores the locale, so the
// decimal sign is always a point. It also accepts "nan" and "inf", hence the test for a finite
// number. The target changes only on success.
std::string Number(std::string_view value, double low, double high, double& target) {
  double number = 0.0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
  std::ostringstream expected;
  expected << "expected a number from " << low << " to " << high;
  if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() ||
      !std::isfinite(number) || number < low || number > high) {
    return expected.str();
  }
  target = number;
  return {};
}

// "30.0" is refused because reading stops at the point, and a number too large for int comes back
// as an error from from_chars.
std::string Whole(std::string_view value, int low, int high, int& target) {
  int number = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() ||
      number < low || number > high) {
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  }
  target = number;
  return {};
}

// The unit is required: "1.5s" passes "1.5" on to Number, while "1.5" is refused, and "500ms"
// fails because "500m" is left. Number's own message is dropped in favour of one that mentions
// seconds.
std::string Seconds(std::string_view value, double low, double high, double& target) {
  std::ostringstream expected;
  expected << "expected a time in seconds from " << low << "s to " << high << "s";
  if (value.size() < 2 || value.back() != 's') return expected.str();
  return Number(value.substr(0, value.size() - 1), low, high, target).empty() ? std::string() : expected.str();
}

std::string YesNo(std::string_view value, bool& target) {
  if (value == "yes" || value == "true" || value == "on" || value == "1") {
    target = true;
  } else if (value == "no" || value == "false" || value == "off" || value == "0") {
    target = false;
  } else {
    return "expected yes or no";
  }
  return {};
}

// The message grows while the names are compared, so it is complete only when none matched: three
// choices give "expected any, mjpeg or yuyv".
template <typename Enum>
std::string Choice(std::string_view value, std::initializer_list<std::pair<const char*, Enum>> choices,
                   Enum& target) {
  std::string expected = "expected ";
  std::size_t index = 0;
  for (const auto& [name, choice] : choices) {
    if (value == name) {
      target = choice;
      return {};
    }
    expected += (index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ") + std::string(name);
    ++index;
  }
  return expected;
}

// A relative path is taken from the base folder, not from the process's working directory: "a.mp4"
// with base "/etc/cam" becomes "/etc/cam/a.mp4". An empty value stays empty instead of turning
// into the base folder. Whether the path exists is not checked here.
std::string Path(std::string_view value, const std::string& base, std::string& target) {
  std::filesystem::path path{std::string(value)};
  if (!value.empty() && path.is_relative() && !base.empty()) path = std::filesystem::path(base) / path;
  target = value.empty() ? std::string() : path.string();
  return {};
}

// The setters hold references to the settings and the base folder, so both must outlive the table.
// A new key needs only a row here, but a new section must also be added to the message in
// ParseLine.
std::vector<Key> Keys(CameraSettings& s, const std::string& base) {
  return {
      {"camera", "device", [&](std::string_view v) {
         if (v.empty()) return std::string("expected a device path such as /dev/video0");
         return Path(v, base, s.device);
       }},
      {"camera", "file", [&](std::string_view v) { return Path(v, base, s.file); }},
      {"camera", "width", [&](std::string_view v) { return Whole(v, 160, 4096, s.width); }},
      {"camera", "height", [&](std::string_view v) { return Whole(v, 120, 4096, s.height); }},
      {"camera", "fps", [&](std::string_view v) { return Whole(v, 1, 120, s.framesPerSecond); }},
      {"camera", "format", [&](std::string_view v) {
         return Choice(v, {{"any", PictureFormat::Any}, {"mjpeg", PictureFormat::Mjpeg}, {"yuyv", PictureFormat::Yuyv}},
                       s.format);
       }},
      {"camera", "field_of_view", [&](std::string_view v) { return Number(v, 20, 160, s.fieldOfViewDegrees); }},
      {"camera", "pacing", [&](std::string_view v) {
         return Choice(v, {{"realtime", Pacing::RealTime}, {"freerun", Pacing::FreeRun}}, s.pacing);
       }},
      {"camera", "loop", [&](std::string_view v) { return YesNo(v, s.loop); }},
      {"pose", "model", [&](std::string_view v) {
         return Choice(v, {{"lite", PoseModel::Lite}, {"full", PoseModel::Full}, {"heavy", PoseModel::Heavy}}, s.model);
       }},
      {"pose", "threads", [&](std::string_view v) {
         if (v == "auto") {
           s.threads = kAutoThreads;
           return std::string();
         }
         // Whole's message does not know of "auto", so it is replaced.
         if (Whole(v, 1, 64, s.threads).empty()) return std::string();
         return std::string("expected a whole number from 1 to 64, or auto");
       }},
      {"pose", "weights", [&](std::string_view v) {
         if (v.empty()) return std::string("expected the folder of the converted pose networks");
         return Path(v, base, s.weightsFolder);
       }},
      {"user", "lost_after", [&](std::string_view v) { return Seconds(v, 0, 60, s.lostAfterSeconds); }},
      {"user", "pose_tolerance", [&](std::string_view v) { return Number(v, 5, 60, s.poseToleranceDegrees); }},
      {"user", "pose_hold", [&](std::string_view v) { return Seconds(v, 0, 10, s.poseHoldSeconds); }},
      {"user", "calibration_time", [&](std::string_view v) { return Seconds(v, 0, 10, s.calibrationSeconds); }},
      {"user", "calibration_pose", [&](std::string_view v) {
         if (v.size() > kMaxNameLength) return std::string("expected a name of at most 79 characters");
         s.calibrationPose = std::string(v);
         return std::string();
       }},
      {"user", "calibration_needs_pose", [&](std::string_view v) { return YesNo(v, s.calibrationNeedsPose); }},
      {"sensor", "log", [&](std::string_view v) { return Path(v, base, s.logFile); }},
  };
}

// Expects a line already trimmed. Comments are recognised only at a line's start; a ';' after a
// value belongs to the value.
std::string ParseLine(std::string_view line, const std::vector<Key>& keys, std::string& section) {
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  if (line.front() == '[') {
    // A lone "[" fails this test, as its last character is the bracket itself, so the length less
    // 2 below cannot go under zero.
    if (line.back() != ']') return "expected a section name ending with ']'";
    section = std::string(Trim(line.substr(1, line.size() - 2)));
    for (const Key& key : keys) {
      if (section == key.section) return {};
    }
    return "unknown section [" + section + "], expected [camera], [pose], [user] or [sensor]";
  }
  // The first '=' divides the line, so a value may contain more of them.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "expected key = value";
  const std::string name(Trim(line.substr(0, equals)));
  std::string_view value = Trim(line.substr(equals + 1));
  // Quotes keep spaces at the ends of a value, since trimming came before. The length test stops a
  // single quote mark from being taken for both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (section.empty()) return "key '" + name + "' outside a section";
  for (const Key& key : keys) {
    if (section != key.section || name != key.name) continue;
    // A key given twice is set twice, so the later line wins.
    const std::string problem = key.set(value);
    return problem.empty() ? problem : name + ": " + problem;
  }
  return "unknown key '" + name + "' in [" + section + "]";
}

}  // namespace

bool ParseSettings(std::string_view text, const std::string& baseDirectory, CameraSettings& settings,
                   std::string& error) {
  settings = CameraSettings{};
  const std::vector<Key> keys = Keys(settings, baseDirectory);
  std::string section;
  int lineNumber = 0;
  std::size_t start = 0;
  // The comparison includes the end, so empty text, or text after a final line break, is read as
  // one more empty line, which ParseLine accepts.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    ++lineNumber;
    const std::string problem =
        ParseLine(Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)), keys,
                  section);
    if (!problem.empty()) {
      error = "line " + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// A missing file is no failure: the defaults set here stand and the result is true. Relative paths
// in the file are taken from the configuration directory.
bool ReadSettings(const std::string& configurationDirectory, CameraSettings& settings, std::string& error) {
  settings = CameraSettings{};
  nimodule::SettingsFileText file;
  if (!nimodule::ReadSettingsFile(configurationDirectory, kSettingsFileName, file, error)) return false;
  if (!file.present) return true;
  if (!ParseSettings(file.text, configurationDirectory, settings, error)) {
    error = file.path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace camera
