#pragma once
// The recorder's command line: sorvelin-record OUT.bvh [--seconds S] [--wait S] [--rate HZ].
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace record {

struct RecordOptions {
  std::string output;
  std::optional<double> seconds;  // none: until stopped
  double waitSeconds = 60.0;
  std::optional<double> rate;  // none: the depth generator's
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program's name; nothing, with a message, when they are wrong.
std::optional<RecordOptions> ParseRecordOptions(std::span<const std::string_view> arguments,
                                                std::string& problem);

extern const char* const kRecordUsage;

}  // namespace record
