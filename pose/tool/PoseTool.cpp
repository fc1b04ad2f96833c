// sorvelin-pose: runs the pose pipeline over pictures and videos, prints the landmarks and
// draws them. Exit status: 0 a person found in every input, 1 not, 2 bad usage or input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "pose/PosePipeline.h"
#include "pose/tool/PoseInput.h"
#include "pose/tool/PoseOverlay.h"
#include "pose/tool/PoseReport.h"

namespace {

// Takes the command line from arguments to exit status. main answers --version itself, has
// ParseOptions fill an Options, and passes that to Run inside a try block. Run opens the inputs,
// creates one pipeline, then pulls frames from each source in turn, checks them, processes them,
// reports them and, if asked, writes an overlay. The pipeline, the report and the overlay
// numbering span all the inputs, but the pipeline is reset at the start of each. Problems go to
// standard error, which keeps them out of the report on standard output.
constexpr int kFound = 0;
constexpr int kNobody = 1;
constexpr int kBadInput = 2;

const char* const kUsage =
    "usage: sorvelin-pose INPUT... [--json] [--overlay OUT.png] [--model lite|full|heavy]\n"
    "                     [--weights DIR] [--threads N] [--no-filter]\n"
    "\n"
    "Finds a person in each INPUT (a picture, or a video whose frames are tracked as a\n"
    "sequence) with the BlazePose networks and prints the 33 landmarks of each frame: picture\n"
    "pixels with visibility and presence, and world positions in metres from the hips' midpoint.\n"
    "\n"
    "  --json            one JSON document instead of text lines\n"
    "  --overlay OUT.png draw the landmarks over the picture; with several frames, one file a\n"
    "                    frame: OUT-000001.png, OUT-000002.png, ...\n"
    "  --model NAME      the landmark network: lite, full (the default) or heavy\n"
    "  --weights DIR     the converted networks (default: pose-weights beside this program)\n"
    "  --threads N       the networks' worker threads (default: OpenCV's choice)\n"
    "  --no-filter       report each video frame unsmoothed\n"
    "\n"
    "Exit status: 0 a person was found in every input, 1 not, 2 bad usage or input.\n"
    "'sorvelin-pose --version' prints the version and what runs the networks here (XNNPACK, or\n"
    "OpenCV DNN where XNNPACK is not built in or the CPU lacks AVX2 and FMA).\n";

struct Options {
  std::vector<std::string> inputs;
  bool json = false;
  bool filter = true;
  // Empty means no overlay, which is why ParseOptions refuses an empty name.
  std::string overlay;
  std::string weights;
  // -1 means not given: Run then leaves the thread count alone. ParseOptions lets through only 1
  // to 256.
  int threads = -1;
  pose::LandmarkModel model = pose::LandmarkModel::Full;
};

// ParseOptions ignores the returned status and gives back nullopt, which main turns into the same
// kBadInput.
int Usage(const std::string& problem) {
  std::cerr << "sorvelin-pose: " << problem << "\n" << kUsage;
  return kBadInput;
}

// Follows the link to the running executable, so /opt/a/sorvelin-pose gives /opt/a/pose-weights
// whatever the working directory. If the link can't be read, the name is relative to the working
// directory. The error_code overload matters because this runs outside main's try block.
std::string DefaultWeightsFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "pose-weights";
  return (program.parent_path() / "pose-weights").string();
}

// Parses the command line; nothing (after a message) when it is wrong.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
  Options options;
  options.weights = DefaultWeightsFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Takes the next argument as the option's value and advances i, so the loop doesn't read it
    // again as an option or input.
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (argument == "--help" || argument == "-h") {
      // Parsing stops here, so later arguments go unchecked and inputs may be empty; a mistake
      // earlier on the line is still reported instead.
      help = true;
      return options;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--no-filter") {
      options.filter = false;
    } else if (argument == "--overlay") {
      if (!value(options.overlay) || options.overlay.empty()) {
        Usage("--overlay needs a file name");
        return std::nullopt;
      }
    } else if (argument == "--weights") {
      if (!value(options.weights)) {
        Usage("--weights needs a folder");
        return std::nullopt;
      }
    } else if (argument == "--model") {
      if (!value(text) || !pose::ParseLandmarkModel(text, options.model)) {
        Usage("--model takes lite, full or heavy");
        return std::nullopt;
      }
    } else if (argument == "--threads") {
      char* end = nullptr;
      const long threads = value(text) ? std::strtol(text.c_str(), &end, 10) : 0;
      // The empty test must come first: without a value strtol never runs and end is still null.
      // "8x" fails because end stops at the x, and a number too large for long comes back as
      // LONG_MAX, above 256.
      if (text.empty() || *end != '\0' || threads < 1 || threads > 256) {
        Usage("--threads takes a number from 1 to 256");
        return std::nullopt;
      }
      options.threads = static_cast<int>(threads);
    } else if (argument.size() > 1 && argument[0] == '-') {
      Usage("unknown option " + argument);
      return std::nullopt;
    } else {
      // A lone "-" also lands here and is taken as a file name.
      options.inputs.push_back(argument);
    }
  }
  if (options.inputs.empty()) {
    Usage("no input given");
    return std::nullopt;
  }
  return options;
}

// With several frames, index 7 turns out/pose.png into out/pose-000007.png, and out/pose into the
// same name, as .png is the default extension. A single picture keeps the name exactly as given.
std::string OverlayName(const std::string& overlay, int index, bool several) {
  if (!several) return overlay;
  const std::filesystem::path path(overlay);
  char number[16];
  std::snprintf(number, sizeof number, "-%06d", index);
  const std::filesystem::path stem = path.parent_path() / path.stem();
  return stem.string() + number + (path.has_extension() ? path.extension().string() : ".png");
}

// imwrite can fail by returning false or by throwing, for instance on an extension it has no
// encoder for; both end in the one message. Other exceptions pass on to main.
bool WriteOverlay(const std::string& name, const cv::Mat& picture, const pose::PoseFrame& frame) {
  try {
    if (cv::imwrite(name, pose::DrawOverlay(picture, frame))) return true;
  } catch (const cv::Exception&) {
  }
  std::cerr << "sorvelin-pose: cannot write " << name << "\n";
  return false;
}

int Run(const Options& options) {
  // Every input is opened before any is processed, so a wrong name costs no work.
  std::vector<std::unique_ptr<pose::FrameSource>> sources;
  bool several = options.inputs.size() > 1;
  for (const std::string& input : options.inputs) {
    std::string error;
    sources.push_back(pose::FrameSource::Open(input, error));
    if (!sources.back()) {
      std::cerr << "sorvelin-pose: " << error << "\n";
      return kBadInput;
    }
    // Settled before the first frame is drawn, so the naming can't change midway. A video counts
    // as several even if it yields one frame.
    several = several || sources.back()->IsVideo();
  }
  if (options.threads > 0) pose::PosePipeline::SetThreads(options.threads);
  pose::PipelineSettings settings;
  settings.model = options.model;
  settings.filter.enabled = options.filter;
  std::string error;
  const std::unique_ptr<pose::PosePipeline> pipeline =
      pose::PosePipeline::Create(options.weights, settings, error);
  if (!pipeline) {
    std::cerr << "sorvelin-pose: " << error << "\n";
    return kBadInput;
  }

  // Created after the inputs and the pipeline, so a failure before this point reports nothing. Its
  // destructor closes the JSON document on the early returns below too, and when an exception
  // unwinds to main.
  pose::PoseReport report(std::cout, options.json);
  bool everyInputFound = true;
  int overlayIndex = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Each source's times start again at 0, and its frames don't continue the previous input's
    // sequence.
    pipeline->Reset();
    bool found = false;
    cv::Mat picture;
    double seconds = 0.0;
    for (int frame = 0; sources[i]->Next(picture, seconds, error); ++frame) {
      const std::string problem = pose::PosePipeline::CheckPicture(picture);
      if (!problem.empty()) {
        std::cerr << "sorvelin-pose: " << options.inputs[i] << ": " << problem << "\n";
        return kBadInput;
      }
      const pose::PoseFrame pose = pipeline->Process(picture, seconds);
      // One frame with a person is enough for the whole input.
      found = found || pose.found;
      report.Write(options.inputs[i], frame, seconds, pose);
      if (!options.overlay.empty() &&
          !WriteOverlay(OverlayName(options.overlay, ++overlayIndex, several), picture, pose)) {
        return kBadInput;
      }
    }
    // Next returns false both at a regular end and on a broken video; only error tells them apart.
    // A video announcing 100 frames that stops after 60 has 60 reported, yet exits with kBadInput.
    if (!error.empty()) {
      std::cerr << "sorvelin-pose: " << error << "\n";
      return kBadInput;
    }
    everyInputFound = everyInputFound && found;
  }
  return everyInputFound ? kFound : kNobody;
}

}  // namespace

int main(int argc, char** argv) {
  // Recognised only as the sole argument; beside others, ParseOptions refuses it as unknown.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "sorvelin-pose " << SORVELIN_VERSION << "\n";
    const pose::FastPathSupport support = pose::FastPathHere();
    std::cout << "networks on " << pose::BackendName(pose::ChooseBackend(support))
              << (support.why.empty() ? "" : " (" + support.why + ")") << "\n";
    return 0;
  }
  bool help = false;
  const std::optional<Options> options = ParseOptions(argc, argv, help);
  // Must precede the test of options, since help returns a filled Options that would otherwise go
  // to Run.
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (!options) return kBadInput;
  // OpenCV's own reports (a damaged file's decoder, a back end refusing a file) would repeat
  // what the tool says, less clearly.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);  // FFmpeg's own, unless the user asks for them
  // Whatever a decoder or a network throws is a bad input, never an abort.
  try {
    return Run(*options);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
    std::cerr << "sorvelin-pose: out of memory\n";
  } catch (const std::exception& exception) {
    std::cerr << "sorvelin-pose: " << exception.what() << "\n";
  }
  return kBadInput;
}
