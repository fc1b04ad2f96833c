// preview: draws a model file as the program would and writes the picture as a PNG.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "model/BoneModel.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "tools/PreviewPose.h"
#include "render/Texture.h"
#include "tools/PreviewRender.h"
#include "tools/ToolVerb.h"
#include "tracking/Retargeting.h"

namespace {

// Printed to the output stream for --help and to the error stream after a parse failure. The
// defaults in the text are typed out, not taken from the constants below, so the two have to be
// changed together.
constexpr std::string_view kUsage =
    "usage: sorvelin-model preview MODEL OUT.png [--motion FILE.bvh [--time SECONDS]]\n"
    "                              [--size WxH] [--background PICTURE]\n"
    "                              [--pinhole FOCAL [--distance MM]] [--flip]\n"
    "\n"
    "Draws the model file MODEL with the program's own effect and camera, as its centre dancer\n"
    "(scaled 3 times, its anchor on the centre of the picture, on black or over a background),\n"
    "and writes OUT.png.\n"
    "Without a motion the model stands in its bind pose; with one it is posed by the motion's\n"
    "frame at SECONDS (default 0, past the end the last frame) through the program's own\n"
    "retargeting, as the replay sensor would report that frame, so the model mirrors the actor.\n"
    "Needs no display (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise).\n"
    "\n"
    "  --motion FILE.bvh  a BVH motion in the CMU convention\n"
    "  --time SECONDS     the moment of the motion to show\n"
    "  --size WxH         the picture's size in pixels (default 640x480)\n"
    "  --background PICTURE  an image drawn behind the model, centred at its own size as the\n"
    "                     program draws its BACK image (any format the program reads)\n"
    "  --pinhole FOCAL    a pinhole camera at the sensor with FOCAL pixels of focal length (the\n"
    "                     replay sensor's is 525 at 640x480) instead of the program's camera:\n"
    "                     the model at a person's size (100 units as 1.7 m) where the sensor\n"
    "                     sees the motion's torso (2 m ahead without a motion)\n"
    "  --distance MM      where the motion starts in front of the sensor (default 2000)\n"
    "  --flip             mirror the picture left to right: what a camera facing the actor sees\n"
    "\n"
    "Exit status: 0 written, 1 the model, motion or picture failed, 2 bad usage.\n";

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Bounds the memory a picture can ask for: 8192 x 8192 pixels at 4 bytes each are 256 MiB.
constexpr int kMaxSide = 8192;

// The optional fields remember whether an option was given at all, which Parse needs for its rules
// between options, and RunPreview supplies the defaults for them.
struct PreviewOptions {
  std::string model;
  std::string picture;
  std::optional<std::string> motion;
  std::optional<std::string> background;
  std::optional<double> seconds;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::optional<float> pinholeFocal;
  std::optional<double> distanceMm;
  bool flip = false;
  bool help = false;
};

// Splits at the first 'x', so "640x480" gives 640 and 480, while "640x480x2" fails on the leftover
// "x2". The width may already be stored when the height fails; the caller drops its options in
// that case.
bool ParseSize(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto side = [](std::string_view part, int& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The number has to use up the whole part, so "64a" and an empty side are refused. A value too
    // large for int comes back as an error.
    return error == std::errc() && end == part.data() + part.size() && value > 0 &&
           value <= kMaxSide;
  };
  return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

// Despite its name this reads any finite number from 0 up; Parse also uses it for the focal length
// and the distance and adds their ranges.
bool ParseSeconds(std::string_view text, double& seconds) {
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  seconds = std::strtod(copy.c_str(), &end);
  // strtod also accepts "inf" and "nan", hence the finiteness test; the end test refuses trailing
  // text such as "5s".
  return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(seconds) &&
         seconds >= 0.0;
}

// Options and file names may come in any order. An empty result means that a message has already
// gone to err, and the caller adds the usage text.
std::optional<PreviewOptions> Parse(std::span<const std::string_view> arguments,
                                    std::ostream& err) {
  PreviewOptions options;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--flip") {
      options.flip = true;
    } else if (argument == "--motion" || argument == "--time" || argument == "--size" ||
               argument == "--background" || argument == "--pinhole" || argument == "--distance") {
      if (i + 1 >= arguments.size()) {
        err << "sorvelin-model preview: " << argument << " needs a value\n";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like: "--motion --flip" makes "--flip" the
      // motion's file name. The extra increment keeps the loop from seeing it again.
      const std::string_view value = arguments[++i];
      if (argument == "--motion") {
        options.motion = std::string(value);
        continue;
      }
      if (argument == "--background") {
        options.background = std::string(value);
        continue;
      }
      double number = 0.0;
      // emplace() gives options.seconds a value before the text is checked, and the two
      // assignments below also run for a bad value. That has no effect because an invalid value
      // returns nothing at all.
      const bool valid =
          argument == "--time"       ? ParseSeconds(value, options.seconds.emplace())
          : argument == "--pinhole"  ? ParseSeconds(value, number) && number >= 1.0 && number <= 100000.0
          : argument == "--distance" ? ParseSeconds(value, number) && number >= 500.0 && number <= 8000.0
                                     : ParseSize(value, options.width, options.height);
      if (argument == "--pinhole") options.pinholeFocal = static_cast<float>(number);
      if (argument == "--distance") options.distanceMm = number;
      if (!valid) {
        err << "sorvelin-model preview: bad value '" << value << "' for " << argument << '\n';
        return std::nullopt;
      }
    } else if (argument.starts_with("--")) {
      err << "sorvelin-model preview: unknown option '" << argument << "'\n";
      return std::nullopt;
    } else {
      // Arguments with a single dash, other than -h, are taken as file names too.
      files.push_back(argument);
    }
  }
  // Comes before the checks below so that --help works without files or with an incomplete set of
  // options. A bad option met in the loop still fails first.
  if (options.help) return options;
  if (files.size() != 2) {
    err << "sorvelin-model preview: MODEL and OUT.png are needed, once each\n";
    return std::nullopt;
  }
  if (options.seconds && !options.motion) {
    err << "sorvelin-model preview: --time needs --motion\n";
    return std::nullopt;
  }
  // The distance is an input to placing the motion's body, and the resulting torso position is
  // handed to the pinhole view, so both options are required.
  if (options.distanceMm && !(options.motion && options.pinholeFocal)) {
    err << "sorvelin-model preview: --distance needs --motion and --pinhole\n";
    return std::nullopt;
  }
  options.model = std::string(files[0]);
  options.picture = std::string(files[1]);
  return options;
}

// Walks an array of member pointers in step with the array of names; a null entry is a bone the
// model did not provide. The result is a list such as "A, B", with no comma before the first name.
std::string MissingJoints(const JointBoneMap& map) {
  std::string missing;
  for (int i = 0; i < kJointBoneCount; ++i) {
    if (map.*kJointBoneMapEntries[i] == nullptr) {
      missing += (missing.empty() ? "" : ", ") + ToUtf8(kJointBoneNames[i]);
    }
  }
  return missing;
}

std::string Seconds(double value) {
  char text[32];
  // Four significant digits without trailing zeros: 12.3456 prints as 12.35 and 2.0 as 2.
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Loads, poses, reads the background, renders and writes, in that order. Each step that fails
// reports and returns at once, so the output file is not touched until a finished picture exists.
int RunPreview(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  const std::optional<PreviewOptions> options = Parse(arguments, err);
  if (!options) {
    err << kUsage;
    return kExitUsage;
  }
  if (options->help) {
    out << kUsage;
    return kExitSuccess;
  }
  std::u16string path;
  if (!WidenFromUtf8(options->model, path)) {
    err << "sorvelin-model preview: MODEL is not UTF-8\n";
    return kExitUsage;
  }
  auto model = std::make_unique<BoneModel>();  // large: the bone table is embedded
  if (const HRESULT status = LoadBoneModel(nullptr, path, *model); Failed(status)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    err << "sorvelin-model preview: cannot load " << options->model << " (status " << code << ")\n";
    return kExitFailure;
  }
  std::string pose = "bind";
  PinholeView pinhole;
  if (options->pinholeFocal) pinhole.focalPixels = *options->pinholeFocal;
  if (options->motion) {
    // Retargeting is given no model: it reaches the bones through this map. The posing therefore
    // has to be done before the model is moved into RenderPreview.
    JointBoneMap map;
    if (Failed(BuildJointBoneMap(map, *model))) {
      err << "sorvelin-model preview: " << options->model
          << " cannot follow a motion; it lacks the bones " << MissingJoints(map) << '\n';
      return kExitFailure;
    }
    MotionMoment moment;
    std::string error;
    if (!SampleMotionFile(*options->motion, options->seconds.value_or(0.0), moment, error,
                          options->distanceMm.value_or(2000.0))) {
      err << "sorvelin-model preview: " << error << '\n';
      return kExitFailure;
    }
    ApplyJointSample(moment.sample, map);
    // Taken from the same sample that posed the model, so the pinhole view puts the anchor where
    // that moment has the torso. Values stay in the sensor's frame here; the drawing negates x.
    // Without a motion the default of 2000 mm straight ahead remains.
    const XnVector3D& torso = moment.sample.joints[kTorsoSlot].position.position;
    pinhole.torsoMm[0] = torso.X;
    pinhole.torsoMm[1] = torso.Y;
    pinhole.torsoMm[2] = torso.Z;
    // Reports the time after clamping: asking for 99 in a 4-second motion prints "seconds 4 of 4".
    pose = "motion \"" + *options->motion + "\" seconds " + Seconds(moment.seconds) + " of " +
           Seconds(moment.duration);
  }
  std::unique_ptr<Texture> background;
  if (options->background) {
    std::u16string picture;
    // A name that is not valid UTF-8 becomes a failed status too, so both cases share the message
    // below.
    const HRESULT status = WidenFromUtf8(*options->background, picture)
                               ? CreateTextureFromFile(nullptr, picture, background)
                               : E_UNEXPECTED;
    if (Failed(status)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
      err << "sorvelin-model preview: cannot read the background " << *options->background
          << " (status " << code << ")\n";
      return kExitFailure;
    }
  }
  PreviewImage image;
  std::string error;
  // A null view selects the program's own camera, even when a motion has filled in the torso
  // position. Both owning pointers are given up here, so neither the model nor the background can
  // be used afterwards.
  if (!RenderPreview(std::move(model), std::move(background), options->width, options->height,
                     image, error, options->pinholeFocal ? &pinhole : nullptr)) {
    err << "sorvelin-model preview: " << error << '\n';
    return kExitFailure;
  }
  // Works on the pixels in memory, so it has to come before the encoding.
  if (options->flip) FlipLeftRight(image);
  if (!WritePreviewPng(image, options->picture, error)) {
    err << "sorvelin-model preview: " << error << '\n';
    return kExitFailure;
  }
  // Printed only after the file was written, with the size of the picture actually read back.
  out << "preview \"" << options->picture << "\" size " << image.width << 'x' << image.height
      << " pose " << pose << '\n';
  return kExitSuccess;
}

}  // namespace

// A const object at namespace scope is private to its file by default; this earlier extern
// declaration gives the definition below external linkage, so that the tool's verb table can refer
// to it.
extern const ToolVerb kPreviewVerb;
const ToolVerb kPreviewVerb{"preview", "draw a model file as the program does, into a PNG",
                            RunPreview};
