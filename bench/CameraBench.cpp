// The camera module's figures on pictures made by our own tools: the bundled dancers and a
// converted third-party human posed by CMU clips and by a motion that holds the calibration pose,
// drawn through the replay sensor's pinhole camera and flipped to the camera's side, run through
// the real pose network.
//   sorvelin_bench_camera THREADS LABEL [latency | accuracy] [--model lite|full|heavy]
// THREADS is the networks' thread count; LABEL names the run in the table ("2 cores"); latency
// measures frame to skeleton alone, accuracy the bone errors and the pose alone, neither all;
// the model is the landmark network (full by default).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/FigureTable.h"
#include "camera/CaptureWorker.h"
#include "camera/PersonFlow.h"
#include "camera/PoseObserver.h"
#include "camera/testing/BodyLandmarks.h"
#include "camera/testing/RenderedClip.h"
#include "tests/camera/BodyComparison.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kReplayFieldOfView = 62.7;  // 525 pixels of focal length at 640 wide
constexpr double kFrameToSkeletonGoalMs = 25.0;  // at the 99th percentile
const char* const kClips[] = {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"};
constexpr double kCameraRate = 30.0;       // pictures a second, as the module asks of a camera
constexpr int kPicturesPerMoment = 15;     // a moment compared every half second
constexpr double kComparedSeconds = 20.0;  // of each clip, from its start
// The converted human has no material; a skin colour, since a grey figure is no one's colour.
const char* const kSkinColour = "0.85,0.65,0.5";
constexpr float kDrivingConfidence = 0.5f;  // the program turns a bone only above it

struct Character {
  std::string name;   // in the table
  std::string model;  // a .vks file
};

std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

bool ParseModel(const std::string& name, PoseModel& model) {
  if (name == "lite") model = PoseModel::Lite;
  else if (name == "full") model = PoseModel::Full;
  else if (name == "heavy") model = PoseModel::Heavy;
  else return false;
  return true;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// A webcam for the capture worker: pictures arrive every period from the start, held as the
// JPEG a webcam sends. As a camera asked for one buffer, Next waits for the next arrival and
// decodes that picture; the ones that arrived while the worker was busy are gone.
class PacedCamera : public PictureSource {
 public:
  PacedCamera(std::vector<std::vector<unsigned char>> jpegs, double framesPerSecond)
      : jpegs_(std::move(jpegs)), period_(std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(1.0 / framesPerSecond))),
        framesPerSecond_(framesPerSecond), start_(Clock::now()) {}

  bool Next(cv::Mat& picture) override {
    const std::size_t due = static_cast<std::size_t>((Clock::now() - start_) / period_) + 1;
    next_ = std::max(next_, due);
    if (next_ >= jpegs_.size()) return false;
    arrival_ = start_ + period_ * static_cast<Clock::rep>(next_);
    std::this_thread::sleep_until(arrival_);
    picture = cv::imdecode(jpegs_[next_++], cv::IMREAD_COLOR);
    return !picture.empty();
  }
  double FramesPerSecond() const override { return framesPerSecond_; }
  bool IsFile() const override { return false; }

  Clock::time_point Arrival() const { return arrival_; }  // of the picture Next gave last
  Clock::duration Length() const { return period_ * static_cast<Clock::rep>(jpegs_.size()); }

 private:
  std::vector<std::vector<unsigned char>> jpegs_;
  Clock::duration period_;
  double framesPerSecond_;
  Clock::time_point start_;
  std::size_t next_ = 0;
  Clock::time_point arrival_;
};

class Bench {
 public:
  Bench(int threads, std::string label, std::string model) : threads_(threads), label_(std::move(label)), model_(std::move(model)) {
    scratch_ = std::filesystem::temp_directory_path() / ("camera-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch_);
  }
  ~Bench() { std::filesystem::remove_all(scratch_); }

  std::unique_ptr<PoseObserver> Observer() const {
    CameraSettings settings;
    settings.fieldOfViewDegrees = kReplayFieldOfView;
    settings.threads = threads_;
    if (!ParseModel(model_, settings.model)) throw std::runtime_error("unknown model " + model_);
    std::string error;
    std::unique_ptr<PoseObserver> observer = PoseObserver::Create(settings, SORVELIN_POSE_WEIGHTS, error);
    if (!observer) throw std::runtime_error(error);
    return observer;
  }

  std::string Render(const std::string& model, const std::string& motion, double rate, double from, double to,
                     std::vector<double>& times) {
    const std::string folder = (scratch_ / std::to_string(renders_++)).string();
    std::filesystem::create_directories(folder);
    ClipRendering clip{SORVELIN_MODEL_TOOL, model, motion, 3000.0, rate, from, to, 0};
    std::string error;
    if (!RenderClip(clip, folder, times, error)) throw std::runtime_error(error);
    return folder;
  }

  // Camera frame to skeleton: each picture of three seconds of a clip at 30 a second, in order,
  // from the compressed picture a webcam sends (MJPEG) to the solved skeleton.
  void Latency(std::vector<bench::Figure>& figures) {
    std::vector<double> times;
    const std::string folder = Render(Bundled("Aria"), std::string(SORVELIN_BVH_SAMPLES) + "/01_03.bvh", 30.0, 2.0, 5.0, times);
    std::unique_ptr<PoseObserver> observer = Observer();
    std::vector<double> milliseconds, decoding;
    const std::vector<std::string> pictures = PicturesIn(folder);
    std::vector<std::vector<unsigned char>> jpegs;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      std::vector<unsigned char>& jpeg = jpegs.emplace_back();
      cv::imencode(".jpg", cv::imread(pictures[i]), jpeg);
      const auto start = std::chrono::steady_clock::now();
      const cv::Mat picture = cv::imdecode(jpeg, cv::IMREAD_COLOR);
      const auto decoded = std::chrono::steady_clock::now();
      observer->Observe(picture, times[i]);
      const auto end = std::chrono::steady_clock::now();
      milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      decoding.push_back(std::chrono::duration<double, std::milli>(decoded - start).count());
    }
    milliseconds.erase(milliseconds.begin());  // the first runs the detector and warms up
    const double p99 = Percentile(milliseconds, 0.99);
    const std::string on = " (" + label_ + ", " + model_ + ")";
    figures.push_back({"camera frame to skeleton, p99" + on, bench::Fixed(p99, 1) + " ms", "<= 25 ms",
                       bench::AtMost(p99, kFrameToSkeletonGoalMs)});
    figures.push_back({"camera frame to skeleton, median" + on, bench::Fixed(Percentile(milliseconds, 0.5), 1) + " ms",
                       "", bench::Verdict::Info});
    figures.push_back({"camera: of which MJPEG decoding, median" + on,
                       bench::Fixed(Percentile(decoding, 0.5), 1) + " ms", "", bench::Verdict::Info});
    Live(jpegs, times.front(), on, figures);
  }

  // The same pictures through the module's capture worker in real time, from each picture's
  // arrival to its outcome, with the worker's thread and OpenCV's taking turns on the CPUs.
  void Live(std::vector<std::vector<unsigned char>> jpegs, double firstSeconds, const std::string& on,
            std::vector<bench::Figure>& figures) {
    const std::size_t count = jpegs.size();
    std::unique_ptr<PoseObserver> observer = Observer();
    auto camera = std::make_unique<PacedCamera>(std::move(jpegs), 30.0);
    const PacedCamera& source = *camera;
    const Clock::duration length = camera->Length();
    std::vector<double> milliseconds;  // written on the worker's thread until it is joined
    {
      CaptureWorker worker(std::move(camera), Pacing::RealTime, [&](const cv::Mat& picture, double seconds) {
        std::optional<SolvedBody> body = observer->Observe(picture, firstSeconds + seconds);
        milliseconds.push_back(Milliseconds(Clock::now() - source.Arrival()));
        return body;
      });
      std::this_thread::sleep_for(length + std::chrono::milliseconds(500));
    }
    const std::size_t taken = milliseconds.size();
    if (taken < 2) throw std::runtime_error("the capture worker took fewer than two pictures");
    milliseconds.erase(milliseconds.begin());  // the first runs the detector and warms up
    const double p99 = Percentile(milliseconds, 0.99);
    figures.push_back({"camera frame to skeleton through the capture worker, p99" + on, bench::Fixed(p99, 1) + " ms",
                       "<= 25 ms", bench::AtMost(p99, kFrameToSkeletonGoalMs)});
    figures.push_back({"camera frame to skeleton through the capture worker, median" + on,
                       bench::Fixed(Percentile(milliseconds, 0.5), 1) + " ms", "", bench::Verdict::Info});
    figures.push_back({"camera: pictures the capture worker took" + on,
                       std::to_string(taken) + " of " + std::to_string(count), "", bench::Verdict::Info});
  }

  // Bone directions against the replay module's skeleton for the same clip and moment. Every
  // picture a camera would deliver goes through the network, since it follows the person from
  // one picture to the next; a moment every half second is compared.
  void BoneErrors(std::vector<bench::Figure>& figures) {
    const Character characters[] = {{"Aria", Bundled("Aria")}, {"Tock", Bundled("Tock")},
                                    {"BCN_Epileptic", ConvertedHuman()}};
    const std::string network = model_ == "full" ? "" : " (" + model_ + " network)";
    for (const Character& character : characters) {
      std::vector<double> angles, flatAngles, drivenAngles, turns;
      int shown = 0, solved = 0;
      for (const char* clipName : kClips) {
        const std::string motion = std::string(SORVELIN_BVH_SAMPLES) + "/" + clipName;
        ClipBodies clip;
        std::string error;
        if (!clip.Load(motion, error, 3000.0)) throw std::runtime_error(error);
        std::vector<double> times;
        const std::string folder =
            Render(character.model, motion, kCameraRate, 0.0, std::min(kComparedSeconds, clip.Duration()), times);
        std::unique_ptr<PoseObserver> observer = Observer();
        const std::vector<std::string> pictures = PicturesIn(folder);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
          const std::optional<SolvedBody> seen = observer->Observe(cv::imread(pictures[i]), times[i]);
          if (i % kPicturesPerMoment != 0) continue;
          const nimodule::BodyPose body = clip.At(times[i]);
          if (!InView(LandmarksOfBody(body, ReplaySensorCamera()), 640, 480)) continue;
          ++shown;
          if (!seen) continue;
          ++solved;
          for (Joint joint : kDrivenJoints) {
            angles.push_back(BoneAngle(body, seen->pose, joint));
            flatAngles.push_back(PictureBoneAngle(body, seen->pose, joint));
            if (seen->orientationConfidence[body::IndexOf(joint)] > kDrivingConfidence) drivenAngles.push_back(angles.back());
            turns.push_back(RotationAngle(body, seen->pose, joint));
          }
        }
        std::filesystem::remove_all(folder);
      }
      const std::string name = character.name + network;
      const double median = Percentile(angles, 0.5);
      figures.push_back({"median bone angle error, " + name + " on 3 CMU clips", bench::Fixed(median, 1) + " deg",
                         "<= 15 deg", bench::AtMost(median, 15.0)});
      figures.push_back({"90th percentile bone angle error, " + name, bench::Fixed(Percentile(angles, 0.9), 1) + " deg",
                         "", bench::Verdict::Info});
      figures.push_back({"median bone angle error in the picture's plane (depth left out), " + name,
                         bench::Fixed(Percentile(flatAngles, 0.5), 1) + " deg", "", bench::Verdict::Info});
      const double drivenShare =
          angles.empty() ? 0.0 : 100.0 * static_cast<double>(drivenAngles.size()) / static_cast<double>(angles.size());
      figures.push_back({"median bone angle error of the bones seen surely enough to drive, " + name,
                         bench::Fixed(Percentile(drivenAngles, 0.5), 1) + " deg (" + bench::Fixed(drivenShare, 0) +
                             "% of bones)",
                         "", bench::Verdict::Info});
      figures.push_back({"median whole-orientation error (twist included), " + name,
                         bench::Fixed(Percentile(turns, 0.5), 1) + " deg", "", bench::Verdict::Info});
      figures.push_back({"moments in view with a skeleton, " + name,
                         std::to_string(solved) + " of " + std::to_string(shown), "", bench::Verdict::Info});
    }
  }

  // From the moment the pose is taken to pose detection, at 30 pictures a second.
  void PoseRecognition(std::vector<bench::Figure>& figures) {
    const std::string motion = (scratch_ / "psi.bvh").string();
    std::ofstream(motion) << PsiMotionBvh();
    std::vector<double> times;
    const std::string folder = Render(Bundled("Aria"), motion, 30.0, 0.0, kPsiEndSeconds, times);
    std::unique_ptr<PoseObserver> observer = Observer();
    CameraSettings settings;
    PersonFlow flow(settings);
    struct Events : FlowEvents {
      PersonFlow* flow = nullptr;
      double now = 0.0, seen = -1.0;
      void OnNewUser(std::uint32_t user) override { flow->StartPoseDetection("Psi", user); }
      void OnUserExit(std::uint32_t) override {}
      void OnLostUser(std::uint32_t) override {}
      void OnPoseDetected(const std::string&, std::uint32_t) override {
        if (seen < 0) seen = now;
      }
      void OnOutOfPose(const std::string&, std::uint32_t) override {}
      void OnCalibrationStart(std::uint32_t) override {}
      void OnCalibrationEnd(std::uint32_t, CalibrationResult) override {}
    } events;
    events.flow = &flow;
    const std::vector<std::string> pictures = PicturesIn(folder);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      events.now = times[i];
      flow.Advance(Observation{times[i], observer->Observe(cv::imread(pictures[i]), times[i])}, times[i], events);
    }
    const double delay = events.seen < 0 ? -1.0 : events.seen - kPsiStartSeconds;
    figures.push_back({"calibration pose recognised after it is taken", delay < 0 ? "never" : bench::Fixed(delay, 2) + " s",
                       "<= 1 s", delay < 0 ? bench::Verdict::Missed : bench::AtMost(delay, 1.0)});
  }

 private:
  static std::string Bundled(const std::string& name) { return std::string(SORVELIN_PRODUCT_FOLDER) + "/" + name + ".vks"; }

  // The third-party human, converted by our own tool.
  std::string ConvertedHuman() {
    const std::string model = (scratch_ / "epileptic.vks").string();
    std::string error;
    if (!RunProgram({SORVELIN_MODEL_TOOL, "convert", SORVELIN_EPILEPTIC, model, "--color", kSkinColour}, error)) {
      throw std::runtime_error(error);
    }
    return model;
  }

  int threads_;
  std::string label_;
  std::string model_;
  std::filesystem::path scratch_;
  int renders_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  const std::string label = argc > 2 ? argv[2] : std::to_string(threads) + " threads";
  std::string part;  // latency or accuracy alone; both when empty
  std::string model = "full";
  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "latency" || word == "accuracy") part = word;
    else if (word == "--model" && i + 1 < argc) model = argv[++i];
    else {
      std::fprintf(stderr, "usage: sorvelin_bench_camera THREADS LABEL [latency | accuracy] [--model lite|full|heavy]\n");
      return 2;
    }
  }
  try {
    Bench bench(threads, label, model);
    std::vector<bench::Figure> figures;
    if (part != "accuracy") bench.Latency(figures);
    if (part != "latency") {
      bench.BoneErrors(figures);
      bench.PoseRecognition(figures);
    }
    bench::ReportFigures(figures);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sorvelin_bench_camera: %s\n", failure.what());
    return 1;
  }
  return 0;
}
