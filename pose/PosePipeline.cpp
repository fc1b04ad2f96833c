/*
 * Follows one person through a sequence of pictures. Create loads both networks into Parts, which
 * holds the state that lasts between pictures. Process goes straight to the landmark network when
 * it has a region; without one it runs the detector and lets ChooseRegion settle who to look at.
 * Landmarks whose pose flag reaches the threshold are smoothed if the filter is on, copied into
 * the frame and turned into the region for the next picture. Reset drops the regions and the
 * filter's history, so the next picture starts from detection.
 */
#include "pose/PosePipeline.h"

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "pose/DepthwiseConvolution.h"
#include "pose/LandmarkNetwork.h"
#include "pose/LandmarkSmoothing.h"
#include "pose/PersonChoice.h"
#include "pose/PoseDetector.h"
#include "pose/PoseGeometry.h"

namespace pose {

namespace {

constexpr int kMinPictureSide = 16;
constexpr int kMaxPictureSide = 16384;

const char* const kFetchAdvice =
    "the build converts it from the weights that scripts/install-deps fetches "
    "(run scripts/install-deps, then scripts/build)";

// Reads an ONNX network and checks that it gives the outputs named; nothing and a message
// naming the file otherwise.
std::optional<cv::dnn::Net> LoadNetwork(const std::filesystem::path& file,
                                        const std::vector<std::string>& outputs,
                                        std::string& error) {
  // Trying the file first gives an unreadable path its own message, apart from that of a file that
  // opens but does not parse.
  if (!std::ifstream(file, std::ios::binary).good()) {
    error = "cannot read " + file.string() + ": " + kFetchAdvice;
    return std::nullopt;
  }
  cv::dnn::Net net;
  try {
    net = ReadPoseNetwork(file.string());
  } catch (const cv::Exception& exception) {
    error = file.string() + " is not a readable network (" + exception.err + "); " + kFetchAdvice;
    return std::nullopt;
  }
  std::vector<std::string> names = net.getUnconnectedOutLayersNames();
  // Another network can load without an exception, so the wanted names are looked up among the
  // layers whose outputs feed no other layer.
  for (const std::string& output : outputs) {
    if (std::find(names.begin(), names.end(), output) == names.end()) {
      error = file.string() + " is not the pose network (no output \"" + output + "\"); " +
              kFetchAdvice;
      return std::nullopt;
    }
  }
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

// The picture as 8-bit BGR, sharing its pixels when it is already.
cv::Mat ToBgr(const cv::Mat& picture) {
  if (picture.channels() == 3) return picture;
  cv::Mat bgr;
  cv::cvtColor(picture, bgr, picture.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  return bgr;
}

}  // namespace

// After a loss the two regions differ: region is cleared so that the detector runs, while followed
// keeps the last accepted place, by which ChooseRegion can find the same person again.
struct PosePipeline::Parts {
  PipelineSettings settings;
  PoseDetector detector;
  LandmarkNetwork landmarks;
  LandmarkSmoothing smoothing;
  std::optional<Region> region;  // where the person is expected next; none: detect
  std::optional<Region> followed;  // where the person followed was last found
  int detectorRuns = 0;
};

const char* LandmarkFileName(LandmarkModel model) {
  switch (model) {
    case LandmarkModel::Lite: return "pose_landmark_lite.onnx";
    case LandmarkModel::Heavy: return "pose_landmark_heavy.onnx";
    case LandmarkModel::Full: break;
  }
  // Full leaves the switch by its break, so a value outside the enum gets this name too.
  return "pose_landmark_full.onnx";
}

bool ParseLandmarkModel(const std::string& text, LandmarkModel& model) {
  if (text == "lite") model = LandmarkModel::Lite;
  else if (text == "full") model = LandmarkModel::Full;
  else if (text == "heavy") model = LandmarkModel::Heavy;
  else return false;
  return true;
}

std::unique_ptr<PosePipeline> PosePipeline::Create(const std::string& weightsFolder,
                                                   const PipelineSettings& settings,
                                                   std::string& error) {
  const std::filesystem::path folder(weightsFolder);
  std::optional<cv::dnn::Net> detector =
      LoadNetwork(folder / kDetectorFileName, {"detections"}, error);
  if (!detector) return nullptr;
  std::optional<cv::dnn::Net> landmarks = LoadNetwork(
      folder / LandmarkFileName(settings.model), {"landmarks", "pose_flag", "world"}, error);
  if (!landmarks) return nullptr;
  auto parts = std::make_unique<Parts>(Parts{settings, PoseDetector(std::move(*detector)),
                                             LandmarkNetwork(std::move(*landmarks)),
                                             LandmarkSmoothing(settings.filter), {}, {}, 0});
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  return std::unique_ptr<PosePipeline>(new PosePipeline(std::move(parts)));
}

PosePipeline::PosePipeline(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defaulted here, where Parts is a complete type; in the header unique_ptr could not delete it.
PosePipeline::~PosePipeline() = default;

std::string PosePipeline::CheckPicture(const cv::Mat& picture) {
  if (picture.empty()) return "the picture is empty";
  if (picture.dims != 2 || picture.depth() != CV_8U) return "the picture is not 8 bits a channel";
  if (picture.channels() != 1 && picture.channels() != 3 && picture.channels() != 4) {
    return "the picture has " + std::to_string(picture.channels()) +
           " channels (1, 3 or 4 are read)";
  }
  // The shorter side meets the lower limit and the longer side the upper one: 16x16384 passes,
  // 15x100 does not.
  if (std::min(picture.cols, picture.rows) < kMinPictureSide ||
      std::max(picture.cols, picture.rows) > kMaxPictureSide) {
    return "the picture is " + std::to_string(picture.cols) + "x" + std::to_string(picture.rows) +
           " pixels (each side " + std::to_string(kMinPictureSide) + " to " +
           std::to_string(kMaxPictureSide) + ")";
  }
  return {};
}

PoseFrame PosePipeline::Process(const cv::Mat& picture, double timestampSeconds) {
  PoseFrame frame;
  // A refused picture leaves the region, the filter and the detector count as they were.
  if (!CheckPicture(picture).empty()) return frame;
  const cv::Mat bgr = ToBgr(picture);
  Parts& p = *parts_;

  bool detected = false;
  std::optional<LandmarkResult> result;
  // A tracked region that loses the person gets one detection on the same picture.
  while (!result) {
    // With a tracked region the loop can go round twice: the region fails and is cleared, the
    // detector runs, and its region is tried. If that fails as well, detected is already set and
    // the frame goes back with found false and the last pose flag.
    if (!p.region) {
      if (detected) return frame;
      detected = true;
      ++p.detectorRuns;
      const std::vector<Detection> people = p.detector.DetectPeople(bgr, p.settings.detectionThreshold);
      if (people.empty()) return frame;
      p.region = ChooseRegion(bgr, people);
      // The region no longer follows from the previous landmarks, so their filter history must not
      // pull on the new ones.
      p.smoothing.Reset();
    }
    LandmarkResult candidate = p.landmarks.Run(bgr, *p.region);
    frame.poseFlag = candidate.poseFlag;
    if (candidate.poseFlag >= p.settings.poseFlagThreshold) {
      result = candidate;
    } else {
      p.region.reset();
    }
  }

  frame.found = true;
  // This is the region these landmarks were read from; it has to be stored before p.region is
  // replaced by the next one below.
  frame.region = *p.region;
  p.followed = *p.region;
  if (p.settings.filter.enabled) {
    // The width is the scale for the speed of picture landmarks; the floor of one pixel keeps it
    // from reaching zero.
    p.smoothing.Apply(*result, std::max(p.region->width, 1.0f), timestampSeconds);
  }
  std::copy_n(result->landmarks.begin(), kLandmarkCount, frame.landmarks.begin());
  frame.world = result->world;
  const ImageLandmark& center = result->landmarks[kAlignmentCenter];
  const ImageLandmark& scale = result->landmarks[kAlignmentScale];
  // The alignment points have been smoothed by now if the filter is on, so the next region is
  // steadied too. A centre at (100, 200) with a scale point at (100, 100) gives a 250-pixel square
  // with no rotation.
  p.region = RegionFromAlignment({center.x, center.y}, {scale.x, scale.y});
  return frame;
}

Region PosePipeline::ChooseRegion(const cv::Mat& bgr, const std::vector<Detection>& people) {
  Parts& p = *parts_;
  auto regionOf = [](const Detection& person) { return RegionFromAlignment(person.keypoints[0], person.keypoints[1]); };
  // A lone person is not tried here, since Process runs the landmark network on the region anyway.
  if (people.size() == 1) return regionOf(people.front());
  // The likeliest few, each looked at by the landmark network; one it does not take for a person
  // is not chosen while another is.
  constexpr std::size_t kMostLookedAt = 3;
  std::vector<Detection> looked;
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < std::min(people.size(), kMostLookedAt); ++i) {
    const LandmarkResult seen = p.landmarks.Run(bgr, regionOf(people[i]));
    // Skipping before both push_backs keeps looked and candidates in step, so an index into one
    // names the same person in the other.
    if (seen.poseFlag < p.settings.poseFlagThreshold) continue;
    looked.push_back(people[i]);
    candidates.push_back({ShareInView(seen.landmarks.data(), kLandmarkCount, bgr.cols, bgr.rows), seen.poseFlag});
  }
  // When none passes, the likeliest goes back; Process tries it and ends with nobody found if it
  // stays below the threshold.
  if (looked.empty()) return regionOf(people.front());
  if (p.followed) {
    if (const std::optional<std::size_t> same = FollowedPerson(looked, *p.followed)) return regionOf(looked[*same]);
  }
  return regionOf(looked[MostFullyInView(candidates)]);
}

void PosePipeline::Reset() {
  parts_->region.reset();
  parts_->followed.reset();
  parts_->smoothing.Reset();
}

// The new LandmarkSmoothing starts without history, but the region stays, so tracking goes on
// without a detection.
void PosePipeline::SetFilter(const FilterSettings& filter) {
  parts_->settings.filter = filter;
  parts_->smoothing = LandmarkSmoothing(filter);
}

const PipelineSettings& PosePipeline::Settings() const { return parts_->settings; }

int PosePipeline::DetectorRuns() const { return parts_->detectorRuns; }

int PosePipeline::AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call can fail where the kernel's CPU mask is larger than cpu_set_t; OpenCV's count then
  // stands in.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1, cv::getNumberOfCPUs());
  return std::max(1, CPU_COUNT(&set));
}

void PosePipeline::SetThreads(int threads) {
  const int allowed = AllowedCpus();
  // With 4 CPUs allowed, a request for 8 gives 4, for 2 gives 2, and for 0 gives 4.
  cv::setNumThreads(threads <= 0 ? allowed : std::min(threads, allowed));
}

}  // namespace pose
