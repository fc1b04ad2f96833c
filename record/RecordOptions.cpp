/*
 * Reads the command line once, left to right, into a RecordOptions. The first argument that cannot
 * be accepted ends the parse with an empty result and a message in problem. Help and version end
 * it at once too, so what follows them goes unchecked and no output file is needed.
 */
#include "record/RecordOptions.h"

#include <charconv>
#include <cmath>

namespace record {

const char* const kRecordUsage =
    "usage: sorvelin-record OUT.bvh [--seconds S] [--wait S] [--rate HZ]\n"
    "\n"
    "Records the first person OpenNI tracks (after the calibration pose, when the skeleton\n"
    "needs one) as a BVH motion in the CMU convention, which the replay sensor plays back.\n"
    "\n"
    "  --seconds S  record S seconds (default: until Ctrl+C, SIGTERM or the person is lost)\n"
    "  --wait S     give up when nobody is tracked within S seconds (default 60)\n"
    "  --rate HZ    frames a second of the file (default: the depth generator's)\n"
    "\n"
    "Exit status: 0 recorded, 1 nobody was tracked, 2 bad usage or a file that cannot be written.\n"
    "'sorvelin-record --version' prints the version.\n";

namespace {

// A number from low to high (both taken), written in full.
bool ParseNumber(std::string_view text, double low, double high, double& value) {
  // from_chars stops at the first character that does not fit, so "30s" yields 30 with the end
  // pointer on the "s" and is refused. It also reads "inf" and "nan", which the finite test turns
  // away.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

std::optional<RecordOptions> ParseRecordOptions(std::span<const std::string_view> arguments,
                                                std::string& problem) {
  RecordOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      return options;
    }
    if (argument == "--version") {
      options.version = true;
      return options;
    }
    if (argument == "--seconds" || argument == "--wait" || argument == "--rate") {
      const bool rate = argument == "--rate";
      const bool wait = argument == "--wait";
      double value = 0.0;
      // The bounds test comes first, so an option at the end of the line never reads past the
      // arguments. "--seconds 0" lies within 0 to 1e6 but fails the last test, while "--wait 0"
      // passes.
      const bool valid =
          i + 1 < arguments.size() &&
          ParseNumber(arguments[i + 1], rate ? 1.0 : 0.0, rate ? 1000.0 : 1e6, value) &&
          (wait || value > 0.0);
      if (!valid) {
        problem = rate   ? "--rate takes frames a second, from 1 to 1000"
                  : wait ? "--wait takes seconds, a number from 0"
                         : "--seconds takes seconds, a number above 0";
        return std::nullopt;
      }
      // Steps over the value, which would otherwise be taken for the output file on the next turn.
      ++i;
      if (argument == "--seconds") options.seconds = value;
      if (argument == "--wait") options.waitSeconds = value;
      if (rate) options.rate = value;
      continue;
    }
    // A lone "-" is too short to count as an option and becomes the output name.
    if (argument.size() > 1 && argument[0] == '-') {
      problem = "unknown option " + std::string(argument);
      return std::nullopt;
    }
    if (!options.output.empty()) {
      problem = "one output file only (" + options.output + ", then " + std::string(argument) + ")";
      return std::nullopt;
    }
    options.output = argument;
  }
  if (options.output.empty()) {
    problem = "no output file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace record
