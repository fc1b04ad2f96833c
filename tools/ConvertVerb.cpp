// convert: turns a rigged character from a common format into a model file.
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tools/ToolVerb.h"
#include "tools/convert/Conversion.h"

namespace {

// Runs the convert verb from command line to written file. RunConvert is the single path through:
// Parse turns the words into options, ConvertModel fills a conversion from them, WriteConversion
// puts it on disk, and PrintNextStep ends with the line for the configuration file. Each step runs
// only when the one before it succeeded; a failure ends the run with a message on err and a
// non-zero status.
constexpr std::string_view kUsage =
    "usage: sorvelin-model convert IN OUT [--map FILE] [--height H] [--name-prefix PREFIX]...\n"
    "                              [--color R,G,B] [--time-limit SECONDS]\n"
    "\n"
    "Reads the rigged character IN (any format assimp reads: FBX, glTF 2 / .glb, COLLADA,\n"
    "DirectX .x, ...) and writes the model file OUT, with its textures beside OUT named\n"
    "\"<OUT's name>-<texture>\". The nine tracked joints are found from the bones' names\n"
    "(mixamo, CMU/BVH, 3ds Max Biped, Unreal and similar schemes); the other bones are merged\n"
    "into their nearest kept ancestor. The character is turned to face the camera, its arms and\n"
    "legs re-posed into a T-pose, scaled to height H and anchored at its torso.\n"
    "\n"
    "  --map FILE           joints named by hand, one 'XN_SKEL_NAME = source bone' line each\n"
    "                       (XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, XN_SKEL_LEFT_ELBOW, ...,\n"
    "                       XN_SKEL_RIGHT_KNEE; also XN_SKEL_HEAD, _NECK, _LEFT_HAND, _LEFT_FOOT,\n"
    "                       ...); '#' starts a comment line; the rest are found by name\n"
    "  --height H           height from the soles to the top, in model units (default 100)\n"
    "  --name-prefix PREFIX strip PREFIX from the front of bone names before reading them\n"
    "                       (may be given more than once; text before ':' or '|' is always\n"
    "                       stripped)\n"
    "  --color R,G,B        the colour of every part without a texture, each from 0 to 1\n"
    "                       (default: the source's own colours)\n"
    "  --time-limit SECONDS give up reading IN after SECONDS (default 60); IN is read in a\n"
    "                       process of its own, which also stops at 4 GiB of memory\n"
    "\n"
    "OUT is refused when it is IN itself, and should end in .vks. Nothing is replaced until\n"
    "everything is written.\n"
    "Prints what it found and did on standard output and what it left out on standard error.\n"
    "Exit status: 0 written, 1 the character cannot be converted (nothing is written), 2 bad\n"
    "usage.\n";

// When help is set, Parse has returned before filling in the input and output paths, so options
// must not be used then.
struct Arguments {
  convert::ConvertOptions options;
  bool help = false;
};

// The whole text must be one finite number above zero: end has to reach the last character, so
// "10cm" stops at 'c' and gives none. An overflow such as "1e999" becomes infinity, which isfinite
// refuses along with "inf" and "nan".
std::optional<double> PositiveNumber(std::string_view text) {
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value <= 0.0) {
    return std::nullopt;
  }
  return value;
}

// "R,G,B" with each part from 0 to 1.
std::optional<ColorValue> ColorFrom(std::string_view text) {
  ColorValue color{0.0f, 0.0f, 0.0f, 1.0f};
  float* parts[] = {&color.r, &color.g, &color.b};
  std::string rest(text);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = rest.find(',');
    // The first two parts must be followed by a comma and the third must not: "0.5,1" fails at i =
    // 1 for want of a comma, "1,0,0,1" at i = 2 for having one.
    if ((i < 2) == (comma == std::string::npos)) return std::nullopt;
    const std::string part = rest.substr(0, comma);
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    // An empty part, as in "1,,0", needs its own test, since strtod would give 0 with end already
    // at the end of the text. The range test is negated as a whole so that NaN, for which both
    // comparisons are false, is refused too.
    if (part.empty() || end != part.c_str() + part.size() || !(value >= 0.0 && value <= 1.0)) {
      return std::nullopt;
    }
    *parts[i] = static_cast<float>(value);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return color;
}

// The arguments, or none after saying what is wrong on err.
std::optional<Arguments> Parse(std::span<const std::string_view> arguments, std::ostream& err) {
  Arguments parsed;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--help" || argument == "-h") {
      parsed.help = true;
    } else if (argument == "--map" || argument == "--height" || argument == "--name-prefix" ||
               argument == "--color" || argument == "--time-limit") {
      if (!hasValue) {
        err << "sorvelin-model convert: " << argument << " needs a value\n";
        return std::nullopt;
      }
      // The next word is the value whatever it looks like, and ++i keeps the loop from reading it
      // again as an option or a file.
      const std::string_view value = arguments[++i];
      if (argument == "--map") {
        parsed.options.mapFile = std::filesystem::path(std::string(value));
      } else if (argument == "--name-prefix") {
        // Prefixes add up in the order given; for the other options a repeat overwrites the
        // earlier value.
        parsed.options.namePrefixes.emplace_back(value);
      } else if (argument == "--color") {
        parsed.options.color = ColorFrom(value);
        if (!parsed.options.color) {
          err << "sorvelin-model convert: --color wants R,G,B, each from 0 to 1, not '" << value
              << "'\n";
          return std::nullopt;
        }
      } else if (argument == "--time-limit") {
        const std::optional<double> seconds = PositiveNumber(value);
        if (!seconds) {
          err << "sorvelin-model convert: --time-limit wants a positive number of seconds, not '"
              << value << "'\n";
          return std::nullopt;
        }
        parsed.options.importLimits.seconds = *seconds;
      } else if (const std::optional<double> height = PositiveNumber(value)) {
        // Only --height is left here, so an option added to the list above needs its own branch
        // before this one, or its value would be read as a height.
        parsed.options.height = *height;
      } else {
        err << "sorvelin-model convert: --height wants a positive number, not '" << value << "'\n";
        return std::nullopt;
      }
    } else if (argument.starts_with("--")) {
      err << "sorvelin-model convert: unknown option '" << argument << "'\n";
      return std::nullopt;
    } else {
      files.push_back(argument);
    }
  }
  // Help needs no files, so it is answered before they are counted.
  if (parsed.help) return parsed;
  if (files.size() != 2) {
    err << "sorvelin-model convert: IN and OUT are needed, once each\n";
    return std::nullopt;
  }
  parsed.options.input = std::filesystem::path(std::string(files[0]));
  parsed.options.output = std::filesystem::path(std::string(files[1]));
  return parsed;
}

// What to do with the new model: the line that names it in Sorvelin.ini, last, where a person
// looks. The program reads names relative to the folder of its Sorvelin.ini.
void PrintNextStep(const std::filesystem::path& output, std::ostream& out) {
  // A bare file name has an empty parent path; "." then stands for the current folder.
  const std::filesystem::path folder = output.parent_path().empty() ? "." : output.parent_path();
  std::error_code error;
  // With an error code the lookup does not throw; a folder that cannot be examined counts as
  // having no Sorvelin.ini.
  if (std::filesystem::is_regular_file(folder / "Sorvelin.ini", error)) {
    out << "To dance it, put this line under [VELKOSTRANDI_FILE_NAME] in "
        << (folder / "Sorvelin.ini").string() << ", in place of CENTER, LEFT or RIGHT:\n";
  } else {
    out << "To dance it, copy " << output.string()
        << " with its textures into the Sorvelin/ folder beside the program and put this line "
           "under [VELKOSTRANDI_FILE_NAME] in its Sorvelin.ini, in place of CENTER, LEFT or "
           "RIGHT:\n";
  }
  out << "CENTER=" << output.filename().string() << '\n';
}

// Warnings are printed before the write, so they are seen even when it fails; the report and the
// next step come after it, so that standard output describes only a model that was written.
int RunConvert(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> parsed = Parse(arguments, err);
  if (!parsed) {
    err << kUsage;
    return kExitUsage;
  }
  if (parsed->help) {
    out << kUsage;
    return kExitSuccess;
  }
  convert::Conversion conversion;
  std::string error;
  if (!convert::ConvertModel(parsed->options, conversion, error)) {
    err << "sorvelin-model convert: " << error << '\n';
    return kExitFailure;
  }
  // The comparison is case-sensitive, so "a.VKS" is warned about as well; the file is written all
  // the same.
  if (parsed->options.output.extension() != ".vks") {
    conversion.warnings.push_back(parsed->options.output.string() +
                                  " does not end in .vks, the ending of model files");
  }
  for (const std::string& warning : conversion.warnings) {
    err << "sorvelin-model convert: warning: " << warning << '\n';
  }
  if (!convert::WriteConversion(conversion, parsed->options.output, error)) {
    err << "sorvelin-model convert: " << error << '\n';
    return kExitFailure;
  }
  for (const std::string& line : conversion.report) out << line << '\n';
  PrintNextStep(parsed->options.output, out);
  return kExitSuccess;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration makes the
// verb visible to the dispatcher's table in another source file.
extern const ToolVerb kConvertVerb;
const ToolVerb kConvertVerb{"convert", "make a model file from a rigged character (FBX, glTF, ...)",
                            RunConvert};
