// The camera module's calibrated user on pictures made by our own tools: each figure holds the
// calibration pose, is calibrated, and then moves as CMU clips move it, every picture through the
// real pose network at a camera's 30 a second. Bone directions against the replay module's
// skeleton (3D and in the picture's plane, before and after calibration's solve), left and right
// swapped, the camera tilt taken from the person, and the smoothing's jitter on the held pose and
// lag on the clips.
//   sorvelin_bench_camera_calibrated [SECONDS]   (of each clip; 10 unless told)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "bench/FigureTable.h"
#include "camera/CalibratedUser.h"
#include "camera/PersonFlow.h"
#include "camera/PoseObserver.h"
#include "camera/testing/BodyLandmarks.h"
#include "camera/testing/RenderedClip.h"
#include "tests/camera/BodyComparison.h"

using namespace camera;
using body::Joint;

namespace {

// The horizontal angle of a 640-pixel-wide picture with 525 pixels of focal length: 2 * atan(320 /
// 525) is about 62.7 degrees. The observer has to assume the field of view the pictures were drawn
// with, or its depths and bone directions shift.
constexpr double kReplayFieldOfView = 62.7;
// Sets both the spacing of the rendered pictures and the step of the clock the tracker sees, so
// the two agree.
constexpr double kCameraRate = 30.0;
const char* const kClips[] = {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"};
const char* const kSkinColour = "0.85,0.65,0.5";
constexpr double kForceCalibrationAfter = 0.4;  // s after the pose is taken, if not recognised

// A directory lists its entries in no set order, so they are sorted by name; callers pair picture
// i with times[i].
std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Takes the value at index fraction * size of the sorted copy: of 10 values, 0.5 picks index 5,
// the sixth. The min keeps a fraction of 1.0 inside the list. An empty list gives NaN, which fails
// a comparison such as high <= 20.0.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
// clamp prevents that.
double AngleBetween(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return Degrees(std::acos(std::clamp(a.normalized().dot(b.normalized()), -1.0, 1.0)));
}

// The direction a joint's bone points in, from orientation alone. Bone length and twist about the
// bone's own axis do not affect it.
Eigen::Vector3d BoneOf(const nimodule::BodyPose& pose, Joint joint) {
  return pose[joint].orientation * CanonicalAxis(joint);
}

// Plays the program's part in the user's life cycle: a new user starts pose detection, a detected
// pose requests calibration, and a successful calibration starts tracking. The callbacks call back
// into flow, so it must be set before the first Advance.
struct Client : FlowEvents {
  PersonFlow* flow = nullptr;
  bool detected = false, calibrated = false;
  void OnNewUser(std::uint32_t user) override { flow->StartPoseDetection("Psi", user); }
  void OnUserExit(std::uint32_t) override {}
  void OnLostUser(std::uint32_t) override {}
  void OnPoseDetected(const std::string&, std::uint32_t user) override {
    detected = true;
    flow->RequestCalibration(user, true);
  }
  void OnOutOfPose(const std::string&, std::uint32_t) override {}
  void OnCalibrationStart(std::uint32_t) override {}
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override {
    if (result == CalibrationResult::Success) {
      calibrated = true;
      flow->StartTracking(user);
    }
  }
};

// Degrees, one entry per driven joint per compared moment. The before lists hold the observer's
// own solve of the same picture, the others the calibrated user's, so matching entries differ only
// by what calibration and smoothing change.
struct Errors {
  std::vector<double> angles, flat, before, beforeFlat;
  std::map<int, std::vector<double>> byJoint, beforeByJoint;
  int swaps = 0, compared = 0;
};

class Bench {
 public:
  explicit Bench(double seconds) : seconds_(seconds) {
    // The process id keeps two runs at the same time out of each other's folder.
    scratch_ = std::filesystem::temp_directory_path() / ("camera-calibrated-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch_);
  }
  ~Bench() { std::filesystem::remove_all(scratch_); }

  // Runs one character through the whole sequence with a single observer, flow and pair of users:
  // first the held pose, which calibrates and yields the jitter, then the clips, which yield the
  // errors and the lag. Throws when rendering or loading fails.
  void Figure(const std::string& name, const std::string& model, std::vector<bench::Figure>& figures) {
    CameraSettings settings;
    settings.fieldOfViewDegrees = kReplayFieldOfView;
    settings.calibrationNeedsPose = false;  // forced when the pose is not recognised
    std::string error;
    std::unique_ptr<PoseObserver> observer = PoseObserver::Create(settings, SORVELIN_POSE_WEIGHTS, error);
    if (!observer) throw std::runtime_error(error);
    PersonFlow flow(settings);
    CalibratedUser user;
    BoneFilterSettings unfiltered;
    // A cutoff this high leaves the filter next to nothing to smooth. Both users are fed the same
    // flow and observations, so any difference between them comes from the filter.
    unfiltered.minCutoff = 1e6f;
    CalibratedUser raw(unfiltered);
    Client client;
    client.flow = &flow;
    // Runs on across the pose and all the clips, while times starts over with each rendering;
    // using times here would make the tracker's time jump back.
    double clock = 0.0;
    // The order matters: the flow takes the observation first and may call the client back, and
    // only then do both users read the flow's state for that same picture.
    auto step = [&](const cv::Mat& picture) {
      Observation observation{clock, observer->Observe(picture, clock)};
      flow.Advance(observation, clock, client);
      user.Advance(flow, observation);
      raw.Advance(flow, observation);
      clock += 1.0 / kCameraRate;
      return observation;
    };

    // The held pose: calibrated, then the jitter from picture to picture until it is left.
    const std::string psiMotion = (scratch_ / "psi.bvh").string();
    // The temporary stream closes at the end of this statement, so the motion is complete on disk
    // before the rendering program reads it.
    std::ofstream(psiMotion) << PsiMotionBvh();
    std::vector<double> times;
    const std::string psi = Render(model, psiMotion, 0.0, kPsiEndSeconds, times);
    std::vector<double> jitter, rawJitter;
    std::optional<nimodule::BodyPose> last, lastRaw;
    double calibratedAt = -1.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      const double seconds = times[i];
      // Steps in only when no pose was reported and a user is present (0 is none) who is neither
      // calibrated nor being calibrated. It is tested again at each picture, so a forced attempt
      // that fails is followed by another.
      if (seconds >= kPsiStartSeconds + kForceCalibrationAfter && !client.detected && !flow.IsCalibrating(flow.User()) &&
          !flow.IsCalibrated(flow.User()) && flow.User() != 0) {
        flow.RequestCalibration(flow.User(), true);
      }
      step(cv::imread(PicturesIn(psi)[i]));
      if (!flow.IsCalibrated(flow.User())) continue;
      if (calibratedAt < 0) calibratedAt = seconds;
      const nimodule::BodyPose now = user.Body(flow).pose, nowRaw = raw.Body(flow).pose;
      // The last 0.15 s, four to five pictures, are left out so that leaving the pose does not
      // count as jitter. last and lastRaw are set together, so testing one is enough.
      if (last && seconds < kPsiEndSeconds - 0.15) {
        for (Joint joint : kDrivenJoints) {
          jitter.push_back(AngleBetween(BoneOf(*last, joint), BoneOf(now, joint)));
          rawJitter.push_back(AngleBetween(BoneOf(*lastRaw, joint), BoneOf(nowRaw, joint)));
        }
      }
      last = now;
      lastRaw = nowRaw;
    }
    std::filesystem::remove_all(psi);
    // The clips need a calibrated user, and the lengths read below exist only after calibration,
    // so the figure ends here with a missed row.
    if (calibratedAt < 0) {
      figures.push_back({name + ": calibrated", "never", "", bench::Verdict::Missed});
      return;
    }
    const Eigen::Matrix3d level = user.Tracker().CameraToRoom();
    const double tilt = Degrees(std::acos(std::clamp((level * Eigen::Vector3d::UnitY()).dot(Eigen::Vector3d::UnitY()), -1.0, 1.0)));
    // The angle of the whole rotation about whatever axis it has. The pictures are drawn with a
    // level camera, so 0 would be exact.
    const double tiltAll = Degrees(Eigen::AngleAxisd(level).angle());
    figures.push_back({name + ": calibrated at", bench::Fixed(calibratedAt, 2) + " s" + (client.detected ? "" : " (forced)"),
                       "", bench::Verdict::Info});
    figures.push_back({name + ": camera tilt taken from the person (the camera is level)", bench::Fixed(tiltAll, 1) + " deg",
                       "", bench::Verdict::Info});
    (void)tilt;
    // Upper arm, forearm, thigh and shin in that order, the two sides of each separated by a
    // comma.
    auto lengths = [](const BodyMeasures& m) {
      return bench::Fixed(m.upperArm[0], 0) + "," + bench::Fixed(m.upperArm[1], 0) + " " + bench::Fixed(m.forearm[0], 0) +
             "," + bench::Fixed(m.forearm[1], 0) + " " + bench::Fixed(m.thigh[0], 0) + "," + bench::Fixed(m.thigh[1], 0) +
             " " + bench::Fixed(m.shin[0], 0) + "," + bench::Fixed(m.shin[1], 0);
    };
    figures.push_back({name + ": lengths at calibration (mm)", lengths(*user.Tracker().Measures()), "", bench::Verdict::Info});
    const double held = Percentile(jitter, 0.5);
    figures.push_back({name + ": held pose, bone turn from picture to picture, median", bench::Fixed(held, 2) + " deg (" +
                                                                                         bench::Fixed(Percentile(rawJitter, 0.5), 2) + " unsmoothed)",
                       "<= 0.5 deg", bench::AtMost(held, 0.5)});

    // The clips, one after another, the same user throughout.
    Errors errors;
    // Summed angle between smoothed and unsmoothed bones for delays of 0 to 4 pictures, added up
    // over all clips.
    std::vector<double> lagCosts(5, 0.0);
    int lagCount = 0;
    for (const char* clipName : kClips) {
      const std::string motion = std::string(SORVELIN_BVH_SAMPLES) + "/" + clipName;
      ClipBodies clip;
      if (!clip.Load(motion, error, 3000.0)) throw std::runtime_error(error);
      // A clip shorter than the requested time is rendered only to its own end: asked for 10 s, a
      // 4 s clip gives 4 s.
      const std::string folder = Render(model, motion, 0.0, std::min(seconds_, clip.Duration()), times);
      const std::vector<std::string> pictures = PicturesIn(folder);
      std::vector<std::vector<Eigen::Vector3d>> smoothed, unsmoothed;
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Comes before every skip below, because the tracker follows the person from one picture
        // to the next and must see them all.
        const Observation observation = step(cv::imread(pictures[i]));
        const nimodule::BodyPose truth = clip.At(times[i]);
        if (!observation.body || !flow.IsCalibrated(flow.User())) continue;
        if (!InView(LandmarksOfBody(truth, ReplaySensorCamera()), 640, 480)) continue;
        const nimodule::BodyPose& seen = user.Body(flow).pose;
        std::vector<Eigen::Vector3d> s, u;
        for (Joint joint : kDrivenJoints) {
          s.push_back(BoneOf(seen, joint));
          u.push_back(BoneOf(raw.Body(flow).pose, joint));
        }
        smoothed.push_back(s);
        unsmoothed.push_back(u);
        // The lag needs every picture, recorded above; the errors are taken from every third, ten
        // moments a second.
        if (i % 3 != 0) continue;
        ++errors.compared;
        const Eigen::Vector3d across = truth[Joint::LeftShoulder].position - truth[Joint::RightShoulder].position;
        // Compares the seen line from right to left shoulder with the true one. A negative product
        // means they point more than 90 degrees apart: (300, 0, 0) against (-280, 0, 50) gives
        // -84000, a swap.
        if ((seen[Joint::LeftShoulder].position - seen[Joint::RightShoulder].position).dot(across) < 0) ++errors.swaps;
        for (Joint joint : kDrivenJoints) {
          errors.angles.push_back(BoneAngle(truth, seen, joint));
          errors.byJoint[body::IndexOf(joint)].push_back(errors.angles.back());
          errors.beforeByJoint[body::IndexOf(joint)].push_back(BoneAngle(truth, observation.body->pose, joint));
          errors.flat.push_back(PictureBoneAngle(truth, seen, joint));
          errors.before.push_back(BoneAngle(truth, observation.body->pose, joint));
          errors.beforeFlat.push_back(PictureBoneAngle(truth, observation.body->pose, joint));
        }
      }
      // Pairs the smoothed bones of picture i + k with the unsmoothed ones of picture i. If
      // smoothing delays the motion by one picture, k = 1 matches best and costs least. The lists
      // belong to one clip, so no pair spans two.
      for (int k = 0; k < 5; ++k) {
        // Adding k to i, not subtracting it from the unsigned size, keeps a clip with fewer than k
        // entries from wrapping round to a huge bound.
        for (std::size_t i = 0; i + k < smoothed.size(); ++i) {
          for (std::size_t b = 0; b < smoothed[i].size(); ++b) {
            lagCosts[k] += AngleBetween(smoothed[i + k][b], unsmoothed[i][b]);
          }
        }
      }
      lagCount += 1;
      std::filesystem::remove_all(folder);
    }
    const double median = Percentile(errors.angles, 0.5), high = Percentile(errors.angles, 0.9);
    // Both limits must hold: a median of 7 with a 90th percentile of 22 is still missed.
    figures.push_back({name + ": bone direction, 3D, median / 90th pct",
                       bench::Fixed(median, 1) + " / " + bench::Fixed(high, 1) + " deg (before: " +
                           bench::Fixed(Percentile(errors.before, 0.5), 1) + " / " +
                           bench::Fixed(Percentile(errors.before, 0.9), 1) + ")",
                       "<= 8 / 20 deg", bench::AtMost(median, 8.0) == bench::Verdict::Met && high <= 20.0
                                            ? bench::Verdict::Met
                                            : bench::Verdict::Missed});
    figures.push_back({name + ": bone direction in the picture's plane, median / 90th pct",
                       bench::Fixed(Percentile(errors.flat, 0.5), 1) + " / " + bench::Fixed(Percentile(errors.flat, 0.9), 1) +
                           " deg (before: " + bench::Fixed(Percentile(errors.beforeFlat, 0.5), 1) + " / " +
                           bench::Fixed(Percentile(errors.beforeFlat, 0.9), 1) + ")",
                       "", bench::Verdict::Info});
    std::string byJoint;
    for (const auto& [joint, values] : errors.byJoint) {
      byJoint += std::to_string(joint) + ": " + bench::Fixed(Percentile(values, 0.5), 0) + "/" +
                 bench::Fixed(Percentile(errors.beforeByJoint[joint], 0.5), 0) + "  ";
    }
    figures.push_back({name + ": median by joint, now/before", byJoint, "", bench::Verdict::Info});
    figures.push_back({name + ": left and right swapped", std::to_string(errors.swaps) + " of " + std::to_string(errors.compared),
                       "0", errors.swaps == 0 ? bench::Verdict::Met : bench::Verdict::Missed});
    // min_element returns the first of equal minima, so a tie goes to the shorter lag.
    const int lag = static_cast<int>(std::min_element(lagCosts.begin(), lagCosts.end()) - lagCosts.begin());
    figures.push_back({name + ": lag the smoothing adds on the clips", std::to_string(lag) + " pictures", "<= 1",
                       lag <= 1 ? bench::Verdict::Met : bench::Verdict::Missed});
    (void)lagCount;
    figures.push_back({name + ": lengths at the end (mm)", lengths(*user.Tracker().Measures()), "", bench::Verdict::Info});
  }

  // Runs the model tool as a separate program. The result lies in the scratch folder and goes with
  // it.
  std::string ConvertedHuman() {
    const std::string model = (scratch_ / "epileptic.vks").string();
    std::string error;
    if (!RunProgram({SORVELIN_MODEL_TOOL, "convert", SORVELIN_EPILEPTIC, model, "--color", kSkinColour}, error)) {
      throw std::runtime_error(error);
    }
    return model;
  }

 private:
  // Each call draws into a new numbered folder, so pictures of two renderings cannot mix. The
  // caller removes the folder when done; the destructor takes whatever is left.
  std::string Render(const std::string& model, const std::string& motion, double from, double to,
                     std::vector<double>& times) {
    const std::string folder = (scratch_ / std::to_string(renders_++)).string();
    std::filesystem::create_directories(folder);
    ClipRendering clip{SORVELIN_MODEL_TOOL, model, motion, 3000.0, kCameraRate, from, to, 0};
    std::string error;
    // Callers pass the same vector again for the next rendering; old entries would break the
    // pairing of times[i] with picture i.
    times.clear();
    if (!RenderClip(clip, folder, times, error)) throw std::runtime_error(error);
    return folder;
  }

  double seconds_;
  std::filesystem::path scratch_;
  int renders_ = 0;
};

std::string Bundled(const std::string& name) { return std::string(SORVELIN_PRODUCT_FOLDER) + "/" + name + ".vks"; }

}  // namespace

// A second argument limits the run to the character of exactly that name. A missed goal shows only
// in the table; the exit code is 1 only when an exception ends the run.
int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const char* only = argc > 2 ? argv[2] : nullptr;
  try {
    // Lives inside the try block, so its scratch folder is removed before the handler reports a
    // failure.
    Bench bench(seconds);
    std::vector<bench::Figure> figures;
    // An empty path means the model is converted when its turn comes, so a run limited to another
    // character skips the conversion.
    const std::pair<std::string, std::string> characters[] = {
        {"Aria", Bundled("Aria")}, {"Tock", Bundled("Tock")}, {"BCN_Epileptic", ""}};
    for (const auto& [name, model] : characters) {
      if (only && name != only) continue;
      bench.Figure(name, model.empty() ? bench.ConvertedHuman() : model, figures);
    }
    // Reported after the last character, so a failure in any of them leaves no partial table.
    bench::ReportFigures(figures);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sorvelin_bench_camera_calibrated: %s\n", failure.what());
    return 1;
  }
  return 0;
}
