#pragma once
// The BlazePose pipeline on OpenCV's DNN module: the person detector on the whole picture, the
// landmark network on the rotated region around the person, landmarks mapped back to the
// picture. Over a sequence the next region comes from this frame's landmarks; the detector runs
// again only when the landmark network loses the person; with several people found, it keeps to
// the one it followed, else takes the one most fully in view (pose/PersonChoice.h). Knows
// nothing of OpenNI.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "pose/PoseFrame.h"

namespace pose {

struct Detection;

// Which landmark network runs: lite is fastest, heavy most accurate.
enum class LandmarkModel { Lite, Full, Heavy };

// The file names the pipeline reads from its weights folder (ONNX, converted at build time).
constexpr const char* kDetectorFileName = "pose_detector.onnx";
const char* LandmarkFileName(LandmarkModel model);

// Parses "lite", "full" or "heavy"; false for anything else.
bool ParseLandmarkModel(const std::string& text, LandmarkModel& model);

// The One Euro filter over the landmarks of consecutive frames. The speed of picture landmarks
// is measured in region sizes a second, that of world landmarks in metres a second. minCutoff (Hz) sets the smoothing
// at rest, beta how quickly it lets fast motion through, derivativeCutoff (Hz) smooths the
// speed that beta scales.
struct FilterSettings {
  bool enabled = true;
  float minCutoff = 0.05f;
  float beta = 80.0f;
  float derivativeCutoff = 1.0f;
};

struct PipelineSettings {
  LandmarkModel model = LandmarkModel::Full;
  FilterSettings filter;
  float detectionThreshold = 0.5f;  // a detection's least score
  float poseFlagThreshold = 0.5f;   // the least pose flag that keeps tracking a person
};

// One sequence's state: use a pipeline from one thread at a time, one pipeline a sequence.
class PosePipeline {
 public:
  // Loads the detector and the chosen landmark network from weightsFolder. On failure returns
  // nullptr and sets error to a message naming the file and the command that fetches it.
  static std::unique_ptr<PosePipeline> Create(const std::string& weightsFolder,
                                              const PipelineSettings& settings,
                                              std::string& error);
  ~PosePipeline();
  PosePipeline(const PosePipeline&) = delete;
  PosePipeline& operator=(const PosePipeline&) = delete;

  // Empty when Process accepts the picture (8-bit grey, BGR or BGRA, at least 16 pixels a side,
  // at most 16384), else why not.
  static std::string CheckPicture(const cv::Mat& picture);

  // Finds the person in picture, the next frame of a sequence taken at timestampSeconds
  // (increasing; the filter uses the steps). A picture CheckPicture refuses finds nobody.
  PoseFrame Process(const cv::Mat& picture, double timestampSeconds);

  // Forgets the sequence: the next Process runs the detector and starts the filter afresh.
  void Reset();

  void SetFilter(const FilterSettings& filter);
  const PipelineSettings& Settings() const;

  // How often the detector has run since Create.
  int DetectorRuns() const;

  // OpenCV's worker threads for every network (cv::setNumThreads; process-wide), never more
  // than the CPUs this process may run on (more only take turns on them); 0 or less: as many.
  static void SetThreads(int threads);

  // The CPUs this process may run on (its affinity, as taskset or a container sets it).
  static int AllowedCpus();

 private:
  struct Parts;
  explicit PosePipeline(std::unique_ptr<Parts> parts);
  // Where to look for the person to follow among those detected (at least one).
  Region ChooseRegion(const cv::Mat& bgr, const std::vector<Detection>& people);
  std::unique_ptr<Parts> parts_;
};

}  // namespace pose
