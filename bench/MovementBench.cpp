// The camera module against the replay module, through one OpenNI client, on movements of our
// own: each figure, posed by each movement, is drawn as a webcam would see it (the replay
// sensor's pinhole camera, flipped to the camera's side, 30 pictures a second), the camera module
// tracks the pictures and the replay module plays the same motion; the skeletons of the same
// moment are compared.
//   sorvelin_bench_movements [--model lite|full|heavy] [--threads N] [--only WORD]
// --only keeps the figures and movements whose name holds the word. Prints a table per figure and
// movement, then the figures against their goals.
#include <XnOpenNI.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/FigureTable.h"
#include "bench/Movements.h"
#include "camera/testing/RenderedClip.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/camera/BodyComparison.h"

using body::Joint;

namespace {

// Used for drawing the clip and for turning timestamps into frame numbers. Run also writes fps =
// 30 as plain text into the camera module's settings, so the two must change together.
constexpr double kCameraRate = 30.0;
// The converted human has no material; a skin colour, since a grey figure is no one's colour.
const char* const kSkinColour = "0.85,0.65,0.5";
constexpr double kMicroseconds = 1e6;

// One character to measure. It is not bench::Figure, which is a row of the goals table; main uses
// both.
struct Figure {
  std::string name;
  std::string model;  // a .vks file
};

// Sorts its own copy, so the caller's order is kept, and picks one existing value without
// interpolating. Four values at 0.5 give index 2, the third smallest; ten values at 0.9 give index
// 9, the largest. An empty list gives NAN.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // The upper bound matters for a fraction of 1.0, which would otherwise index one past the end.
  const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

// NAN is what Percentile returns when nothing was compared, so such a cell shows a dash.
std::string Degrees(double value) { return std::isnan(value) ? "-" : bench::Fixed(value, 1); }

// What one run of a movement gave.
struct Outcome {
  double calibratedAfter = -1.0;  // seconds from taking the pose; negative: never
  bool forced = false;            // calibrated without the pose, since it never calibrated with it
  // Degrees, one entry per driven joint for each compared update; both lists grow together. The
  // first holds errors in space, the second errors in the picture's plane.
  std::vector<double> angles, pictureAngles;
  // Updates inside the measured window for which both modules had a skeleton, and how many of
  // those had the sides crossed.
  int compared = 0, swapped = 0;
};

// OpenNI's handles for one run, released in reverse.
struct Session {
  XnContext* context = nullptr;
  XnNodeHandle cameraUser = nullptr, replayUser = nullptr, cameraImage = nullptr;
  // Also runs when a Check throws halfway through the set-up, hence the null tests. The nodes go
  // before the context they were created in.
  ~Session() {
    for (XnNodeHandle node : {cameraImage, replayUser, cameraUser}) {
      if (node != nullptr) xnProductionNodeRelease(node);
    }
    if (context != nullptr) xnContextRelease(context);
  }
};

// Turns a failed OpenNI call into an exception that names the step; main catches it and ends the
// program.
void Check(XnStatus status, const char* what) {
  if (status != XN_STATUS_OK) throw std::runtime_error(std::string(what) + ": " + xnGetStatusString(status));
}

// Asks for a node by vendor and name, since both modules offer a user node and the type alone
// would not tell them apart. The name also labels the error.
XnNodeHandle CreateNode(XnContext* context, XnProductionNodeType type, const char* name) {
  XnNodeQuery* query = nullptr;
  Check(xnNodeQueryAllocate(&query), "xnNodeQueryAllocate");
  xnNodeQuerySetVendor(query, "Sorvelin");
  xnNodeQuerySetName(query, name);
  XnNodeHandle node = nullptr;
  const XnStatus status = xnCreateAnyProductionTree(context, type, query, &node, nullptr);
  // Freed before the status is checked, so that a throw does not leak the query.
  xnNodeQueryFree(query);
  Check(status, name);
  return node;
}

// As the program's session does: detection on a new user, calibration on the pose, tracking on
// success; without the pose, calibration at once. The time of the success is noted.
struct Calibration {
  // Read by OnNewUser to choose between waiting for the pose and calibrating at once.
  bool withoutPose = false;
  // Picture time in seconds. Run sets it after each update, so a callback raised inside an update
  // reads the value of the update before.
  double now = 0.0;
  // Stays negative until the first success, which is how Run tells that calibration never
  // happened.
  double succeeded = -1.0;
};
// The cookie is the Calibration given to Follow. The replay's own one keeps withoutPose false, so
// the replay goes through the pose even in a forced run.
void XN_CALLBACK_TYPE OnNewUser(XnNodeHandle user, XnUserID id, void* cookie) {
  if (static_cast<Calibration*>(cookie)->withoutPose) xnRequestSkeletonCalibration(user, id, TRUE);
  else xnStartPoseDetection(user, "Psi", id);
}
void XN_CALLBACK_TYPE OnLostUser(XnNodeHandle, XnUserID, void*) {}
// Detection is stopped first, so that a pose still being held does not ask for calibration again.
void XN_CALLBACK_TYPE OnPose(XnNodeHandle user, const XnChar*, XnUserID id, void*) {
  xnStopPoseDetection(user, id);
  xnRequestSkeletonCalibration(user, id, TRUE);
}
void XN_CALLBACK_TYPE OnCalibrated(XnNodeHandle user, XnUserID id, XnCalibrationStatus status, void* cookie) {
  // Any other status starts no tracking and notes no time.
  if (status != XN_CALIBRATION_STATUS_OK) return;
  xnStartSkeletonTracking(user, id);
  auto* calibration = static_cast<Calibration*>(cookie);
  // Only the first success counts; a later calibration must not move the time.
  if (calibration->succeeded < 0) calibration->succeeded = calibration->now;
}

// OpenNI keeps the pointer as the cookie of the callbacks, so it must stay valid while updates
// run. Call this before generation starts, or the first user could appear unnoticed. OnPose gets
// no cookie because it needs no state.
void Follow(XnNodeHandle user, Calibration* calibration) {
  XnCallbackHandle users, pose, calibrated;
  Check(xnRegisterUserCallbacks(user, OnNewUser, OnLostUser, calibration, &users), "user callbacks");
  Check(xnRegisterToPoseDetected(user, OnPose, nullptr, &pose), "pose callback");
  Check(xnRegisterToCalibrationComplete(user, OnCalibrated, calibration, &calibrated), "calibration callback");
}

// The tracked user's skeleton, if there is one.
std::optional<nimodule::BodyPose> Skeleton(XnNodeHandle user) {
  XnUserID ids[4];
  // Goes in as the room in ids and comes back as the number of users filled in. Only the first
  // user is looked at.
  XnUInt16 count = 4;
  if (xnGetUsers(user, ids, &count) != XN_STATUS_OK || count == 0 || !xnIsSkeletonTracking(user, ids[0])) {
    return std::nullopt;
  }
  nimodule::BodyPose pose;
  for (Joint joint : body::kAllJoints) {
    XnSkeletonJointTransformation t{};
    // One unreadable joint drops the whole skeleton, so a returned pose has all the joints filled
    // in.
    if (xnGetSkeletonJoint(user, ids[0], static_cast<XnSkeletonJoint>(body::OpenNiJoint(joint)), &t) != XN_STATUS_OK) {
      return std::nullopt;
    }
    pose[joint].position = {t.position.position.X, t.position.position.Y, t.position.position.Z};
    for (int r = 0; r < 3; ++r) {
      // OpenNI stores the rotation as nine values row by row: row 1, column 2 is element 5.
      for (int c = 0; c < 3; ++c) pose[joint].orientation(r, c) = t.orientation.orientation.elements[3 * r + c];
    }
  }
  return pose;
}

// Whether the camera's left and right limbs lie nearer the replay's other side than their own.
bool Swapped(const nimodule::BodyPose& seen, const nimodule::BodyPose& truth) {
  // Sums distances over six pairs of joints, so one stray limb decides only if it outweighs the
  // rest. For a pair truly at x = -300 and 300 but seen the other way round, own grows by 1200 and
  // crossed by 0, which speaks for a swap. A tie counts as not swapped.
  double own = 0.0, crossed = 0.0;
  for (Joint joint : {Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, Joint::LeftHip, Joint::LeftKnee,
                      Joint::LeftFoot}) {
    const Joint twin = body::TwinOf(joint);
    own += (seen[joint].position - truth[joint].position).norm() + (seen[twin].position - truth[twin].position).norm();
    crossed += (seen[joint].position - truth[twin].position).norm() + (seen[twin].position - truth[joint].position).norm();
  }
  return crossed < own;
}

// Owns a scratch folder and measures one figure in one movement at a time. Measure writes the
// motion and draws the pictures, then Run plays both modules over them; the converted human lives
// in the same folder, so figures must not be used after the Bench is gone.
class Bench {
 public:
  Bench(std::string model, int threads) : model_(std::move(model)), threads_(threads) {
    // The process number keeps two benchmarks running at once out of each other's files.
    scratch_ = std::filesystem::temp_directory_path() / ("movement-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch_);
  }
  ~Bench() {
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Converts the human on every call, whatever --only selects, and throws if the conversion fails.
  std::vector<Figure> Figures() {
    return {{"ballerina", Bundled("Aria")}, {"robot", Bundled("Tock")}, {"converted human", ConvertedHuman()}};
  }

  // Runs the movement with the calibration pose first and, if that never calibrates, once more
  // without it, so that tracking can still be compared. Throws if the pictures cannot be drawn or
  // OpenNI fails.
  Outcome Measure(const Figure& figure, const bench::Movement& movement) {
    const std::filesystem::path folder = scratch_ / "run";
    // Pictures left from a longer movement would otherwise stay among the new ones.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "pictures");
    const std::string motion = (folder / "motion.bvh").string();
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // renderer reads it.
    std::ofstream(motion) << movement.bvh;
    std::vector<double> times;
    std::string error;
    // The 3000.0 matches the distance in Run's replay settings; the drawn figure and the replayed
    // one have to agree.
    camera::ClipRendering clip{SORVELIN_MODEL_TOOL, figure.model, motion, 3000.0, kCameraRate, 0.0,
                               bench::kMovementEnd, 0};
    if (!camera::RenderClip(clip, (folder / "pictures").string(), times, error)) throw std::runtime_error(error);
    Outcome outcome = Run(folder, times, false);
    if (outcome.calibratedAfter < 0) {
      outcome = Run(folder, times, true);
      outcome.forced = true;
      // The second run's time does not answer how long the pose took, so it is discarded and only
      // the angles and swaps are kept.
      outcome.calibratedAfter = -1.0;
    }
    return outcome;
  }

 private:
  // One pass over the pictures, the camera module and the replay module updated together.
  Outcome Run(const std::filesystem::path& folder, const std::vector<double>& times, bool withoutPose) {
    // The zero delays let the replay calibrate as early as it can, so that its skeleton is there
    // when the compared part begins.
    const std::string replaySettings = "[motion]\nfile = " + (folder / "motion.bvh").string() +
                                       "\nloop = no\ndistance = 3000\n[sensor]\npacing = freerun\n"
                                       "[user]\nappear = 0s\npose_delay = 0s\ncalibration_time = 0s\n";
    // Declared before the session, and so destroyed after OpenNI has been released.
    replay::ReplayInstallation installation(replaySettings);
    const std::filesystem::path cameraFolder = std::filesystem::path(installation.Root()) / "etc/camera";
    std::filesystem::create_directories(cameraFolder);
    // Written and closed within this one statement, ahead of xnInit. The last line is added only
    // for the forced run.
    std::ofstream(cameraFolder / "SorvelinCamera.ini")
        << "[camera]\nfile = " << (folder / "pictures").string() << "\nfps = 30\npacing = freerun\nloop = no\n"
        << "field_of_view = 62.7\n[pose]\nmodel = " << model_ << "\nthreads = " << threads_ << "\n"
        << (withoutPose ? "[user]\ncalibration_needs_pose = no\n" : "");
    // Lists both modules, each with its own settings folder, so one context loads them together.
    // It must be in place before xnInit.
    installation.WriteModulesFile("<Modules>\n    <Module path=\"" + std::string(replay::ReplayInstallation::ModulePath()) +
                                  "\" configDir=\"" + installation.ConfigurationDirectory() + "\" />\n" +
                                  "    <Module path=\"" + std::string(SORVELIN_CAMERA_MODULE) + "\" configDir=\"" +
                                  cameraFolder.string() + "\" />\n</Modules>\n");
    Session session;
    Check(xnInit(&session.context), "xnInit");
    session.cameraUser = CreateNode(session.context, XN_NODE_TYPE_USER, "CameraUser");
    session.replayUser = CreateNode(session.context, XN_NODE_TYPE_USER, "ReplayUser");
    session.cameraImage = CreateNode(session.context, XN_NODE_TYPE_IMAGE, "CameraImage");
    // Two separate records, so that the replay's success is never taken for the camera's.
    Calibration calibration, replayCalibration;
    calibration.withoutPose = withoutPose;
    Follow(session.cameraUser, &calibration);
    Follow(session.replayUser, &replayCalibration);
    Check(xnStartGeneratingAll(session.context), "xnStartGeneratingAll");

    // The replay's skeletons by frame time, the camera's by the time of its picture.
    std::map<long, nimodule::BodyPose> truths;
    std::vector<std::pair<double, nimodule::BodyPose>> seen;
    // One update for each picture drawn; only the number of times is used here, the moments come
    // from the nodes' timestamps.
    for (std::size_t update = 0; update < times.size(); ++update) {
      Check(xnWaitAndUpdateAll(session.context), "xnWaitAndUpdateAll");
      // Free run: the camera module's update n (at n/30 s on its clock) shows picture n - 1, the
      // replay module's frame at n/30 s the motion at n/30 s.
      const double pictureSeconds =
          static_cast<double>(xnGetTimestamp(session.cameraImage)) / kMicroseconds - 1.0 / kCameraRate;
      calibration.now = pictureSeconds;
      // Whole frame numbers make reliable map keys where seconds would not. A timestamp of 966,667
      // gives 29.00001, rounded to frame 29; the camera's update at 1,000,000 shows the picture of
      // that same moment.
      const long frame = std::lround(static_cast<double>(xnGetTimestamp(session.replayUser)) / kMicroseconds * kCameraRate);
      if (std::optional<nimodule::BodyPose> truth = Skeleton(session.replayUser)) truths[frame] = *truth;
      if (std::optional<nimodule::BodyPose> body = Skeleton(session.cameraUser)) seen.emplace_back(pictureSeconds, *body);
    }
    Outcome outcome;
    // Counted from the moment the movement takes the pose, not from the start of the clip.
    if (calibration.succeeded >= 0) outcome.calibratedAfter = calibration.succeeded - bench::kMovementPsiTaken;
    for (const auto& [seconds, body] : seen) {
      // The window includes its start and excludes its end. The small tolerance absorbs timestamps
      // cut to whole microseconds: 2,033,333 less one frame is 1.9999997 s, which a window
      // starting at 2 s has to include.
      if (seconds < bench::kMovementFrom - 1e-6 || seconds >= bench::kMovementEnd - 1e-6) continue;
      const auto truth = truths.find(std::lround(seconds * kCameraRate));
      // A moment without a replay skeleton has nothing to compare with and is not counted at all.
      if (truth == truths.end()) continue;
      ++outcome.compared;
      if (Swapped(body, truth->second)) ++outcome.swapped;
      for (Joint joint : camera::kDrivenJoints) {
        outcome.angles.push_back(camera::BoneAngle(truth->second, body, joint));
        outcome.pictureAngles.push_back(camera::PictureBoneAngle(truth->second, body, joint));
      }
    }
    return outcome;
  }

  static std::string Bundled(const std::string& name) { return std::string(SORVELIN_PRODUCT_FOLDER) + "/" + name + ".vks"; }

  // The third-party human, converted by our own tool.
  std::string ConvertedHuman() {
    // Kept beside the run folder, not in it, because Measure empties that one for each movement.
    const std::string model = (scratch_ / "epileptic.vks").string();
    std::string error;
    if (!camera::RunProgram({SORVELIN_MODEL_TOOL, "convert", SORVELIN_EPILEPTIC, model, "--color", kSkinColour}, error)) {
      throw std::runtime_error(error);
    }
    return model;
  }

  std::string model_;
  int threads_;
  std::filesystem::path scratch_;
};

// Sums over one figure's movements. The angles come only from movements marked as held, the swaps
// from all of them, and the slowest calibration only from runs that calibrated with the pose.
struct Totals {
  std::vector<double> heldAngles, heldPictureAngles;
  int swappedFacing = 0, comparedFacing = 0;
  double slowestCalibration = 0.0;
  int uncalibrated = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string model = "full", only;
  int threads = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // An option that comes last without its value fails the length test and ends in the usage
    // message, like an unknown word.
    if (word == "--model" && i + 1 < argc) model = argv[++i];
    else if (word == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (word == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: sorvelin_bench_movements [--model lite|full|heavy] [--threads N] [--only WORD]\n");
      return 2;
    }
  }
  try {
    // This variable shares its name with the namespace; bench::Figure below still works, since a
    // name before :: is looked up only among namespaces and types.
    Bench bench(model, threads);
    std::vector<bench::Figure> figures;
    std::printf("| figure | movement | calibrated after | 3D median / 90th pct | picture's plane median / 90th pct | "
                "left/right swapped |\n| --- | --- | --- | --- | --- | --- |\n");
    for (const Figure& figure : bench.Figures()) {
      Totals totals;
      bool any = false;
      for (const bench::Movement& movement : bench::BenchMovements()) {
        // A match in either name is enough: --only robot runs every movement of the robot.
        if (!only.empty() && figure.name.find(only) == std::string::npos && movement.name.find(only) == std::string::npos) {
          continue;
        }
        any = true;
        const Outcome outcome = bench.Measure(figure, movement);
        // The forced case is tested first because its time is only the -1 marker.
        const std::string calibrated = outcome.forced ? "never (forced)" : bench::Fixed(outcome.calibratedAfter, 2) + " s";
        std::printf("| %s | %s | %s | %s / %s | %s / %s | %d of %d |\n", figure.name.c_str(), movement.name.c_str(),
                    calibrated.c_str(), Degrees(Percentile(outcome.angles, 0.5)).c_str(),
                    Degrees(Percentile(outcome.angles, 0.9)).c_str(), Degrees(Percentile(outcome.pictureAngles, 0.5)).c_str(),
                    Degrees(Percentile(outcome.pictureAngles, 0.9)).c_str(), outcome.swapped, outcome.compared);
        // Each row takes a while to measure, so it is pushed out at once even when the output goes
        // to a pipe or file.
        std::fflush(stdout);
        if (outcome.forced) ++totals.uncalibrated;
        else totals.slowestCalibration = std::max(totals.slowestCalibration, outcome.calibratedAfter);
        if (movement.held) {
          totals.heldAngles.insert(totals.heldAngles.end(), outcome.angles.begin(), outcome.angles.end());
          totals.heldPictureAngles.insert(totals.heldPictureAngles.end(), outcome.pictureAngles.begin(),
                                          outcome.pictureAngles.end());
        }
        // Every movement faces the camera, turned 45 degrees at most.
        totals.swappedFacing += outcome.swapped;
        totals.comparedFacing += outcome.compared;
      }
      // A figure with nothing measured gets no rows in the goals table; its empty totals would say
      // nothing.
      if (!any) continue;
      const std::string on = ", " + figure.name + " (" + model + " network)";
      // One movement that never calibrated misses the goal however fast the others were, and the
      // row then shows the count, such as never in 2.
      figures.push_back({"movements: calibration pose to calibrated, slowest" + on,
                         totals.uncalibrated > 0 ? "never in " + std::to_string(totals.uncalibrated)
                                                 : bench::Fixed(totals.slowestCalibration, 2) + " s",
                         "<= 1 s", totals.uncalibrated > 0 ? bench::Verdict::Missed : bench::AtMost(totals.slowestCalibration, 1.0)});
      // Taken over the pooled angles of the held movements, not as a mean of their medians, so a
      // movement with more compared updates weighs more.
      const double median = Percentile(totals.heldAngles, 0.5), high = Percentile(totals.heldAngles, 0.9);
      figures.push_back({"movements: held, median bone direction error in 3D" + on, Degrees(median) + " deg", "<= 8 deg",
                         bench::AtMost(median, 8.0)});
      figures.push_back({"movements: held, 90th percentile bone direction error in 3D" + on, Degrees(high) + " deg",
                         "<= 20 deg", bench::AtMost(high, 20.0)});
      figures.push_back({"movements: held, median / 90th percentile in the picture's plane" + on,
                         Degrees(Percentile(totals.heldPictureAngles, 0.5)) + " / " +
                             Degrees(Percentile(totals.heldPictureAngles, 0.9)) + " deg",
                         "", bench::Verdict::Info});
      // The goal is zero: a single swapped update in any movement misses it.
      figures.push_back({"movements: updates with left and right swapped" + on,
                         std::to_string(totals.swappedFacing) + " of " + std::to_string(totals.comparedFacing), "0",
                         totals.swappedFacing == 0 ? bench::Verdict::Met : bench::Verdict::Missed});
    }
    // Reached only if every figure was measured; after a failure the rows already printed remain,
    // but no goals table follows.
    bench::ReportFigures(figures);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sorvelin_bench_movements: %s\n", failure.what());
    return 1;
  }
  return 0;
}
