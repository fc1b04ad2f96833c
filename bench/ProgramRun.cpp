// The real program, run whole with its bundled content and the replay sensor (or the camera
// module) in real time, and watched through ProgramProbe:
//   sorvelin_bench_program startup [RUNS [LABEL]]    process start to the first presented frame,
//                                                   RUNS fresh processes after one that warms
//                                                   the caches
//   sorvelin_bench_program pacing [SECONDS [LABEL]]  SECONDS of real-time replay at 30 frames a
//                                                   second: presented frames per sensor frame,
//                                                   and the time from a sensor frame's arrival to
//                                                   its present
//   sorvelin_bench_program pacing-ahead [SECONDS [LABEL]]
//                                                   the same with the sensor's depth picture
//                                                   drawn ahead and not, in alternating blocks:
//                                                   the latencies of each
//   sorvelin_bench_program camera-video OUT.avi     writes the video of a person the camera run
//                                                   plays, at 30 pictures a second
//   sorvelin_bench_program camera VIDEO [SECONDS [LABEL [SETTINGS]]]
//                                                   the program on the camera module with VIDEO in
//                                                   place of the camera: from a second after the
//                                                   person is first tracked, SECONDS of presents a
//                                                   second and of new poses shown a second;
//                                                   SETTINGS are more lines of the module's
//                                                   settings (say "[pose]\nmodel = lite")
// LABEL (say "2 cores") is added to the figures' names.
// The program runs as its own entry runs it (heap settings, one instance, then RunSorvelin), in
// a private runtime folder so that it neither meets nor blocks another copy of Sorvelin.
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "bench/BenchModels.h"
#include "bench/FigureTable.h"
#include "bench/ProgramProbe.h"
#include "camera/testing/PersonVideo.h"
#include "platform/HeapSettings.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "replay/testing/ReplayInstallation.h"

extern char** environ;

namespace {

using bench::Figure;
using bench::Fixed;

constexpr const char* kLaunchVariable = "SORVELIN_BENCH_LAUNCH_NS";
constexpr double kSensorFramesPerSecond = 30.0;
constexpr double kPacingWarmSeconds = 2.0;
constexpr int kStartupTimeoutMilliseconds = 30000;
constexpr double kCameraFramesPerSecond = 30.0;
constexpr double kCameraWarmSeconds = 1.0;
constexpr double kCameraGiveUpSeconds = 180.0;

// The bundled settings: real time, a user who appears after a second and calibrates.
constexpr const char* kRealTimeSensor =
    "[sensor]\n"
    "pacing = realtime\n"
    "[user]\n"
    "appear = 1s\n"
    "pose_delay = 1s\n"
    "calibration_time = 0.5s\n";

// A failed start-up shows a box that would wait for a user: report it and leave instead.
void LeaveOnMessageBox(int resultDescriptor) {
  SetMessageBoxHandler([resultDescriptor](Window*, std::u16string_view, std::u16string_view) {
    if (resultDescriptor >= 0 && write(resultDescriptor, "failed\n", 7) < 0) std::_Exit(4);
    std::fprintf(stderr, "Sorvelin showed a message box: start-up failed\n");
    std::_Exit(2);
  });
}

// As the program's entry does.
int RunProgram() {
  KeepFreedMemoryForReuse();
  if (ClaimSingleInstance("Sorvelin!") == InstanceClaim::AlreadyRunning) return 0;
  return RunSorvelin();
}

int RunStartupChild(const char* descriptorText) {
  const char* launch = std::getenv(kLaunchVariable);
  if (launch == nullptr) return 2;
  const int descriptor = std::atoi(descriptorText);
  LeaveOnMessageBox(descriptor);
  bench::ProbeFirstPresent(std::atoll(launch), descriptor);
  RunProgram();
  // The program ended without presenting a frame.
  return 2;
}

// One fresh process of this executable up to its first present; seconds, or a negative value.
double MeasureOneStartup() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  const std::int64_t launch = bench::MonotonicNanoseconds();
  variables.push_back(std::string(kLaunchVariable) + "=" + std::to_string(launch));
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string verb = "startup-child";
  std::string descriptor = std::to_string(pipeEnds[1]);
  char* arguments[] = {program.data(), verb.data(), descriptor.data(), nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data());
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return -1;
  }
  pollfd readable{pipeEnds[0], POLLIN, 0};
  char text[64] = {};
  ssize_t got = 0;
  if (poll(&readable, 1, kStartupTimeoutMilliseconds) == 1) got = read(pipeEnds[0], text, 63);
  close(pipeEnds[0]);
  if (got <= 0) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return -1;
  return static_cast<double>(std::atoll(text)) * 1e-9;
}

int MeasureStartup(int runs, const std::string& label) {
  const replay::ReplayInstallation sensor(kRealTimeSensor);
  // The first start reads the program and its content from disk; the measured ones find them in
  // the page cache, as a user's second start would.
  if (MeasureOneStartup() < 0) {
    std::fprintf(stderr, "the program did not present a frame\n");
    return 1;
  }
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const double measured = MeasureOneStartup();
    if (measured < 0) {
      std::fprintf(stderr, "run %d did not present a frame\n", run);
      return 1;
    }
    seconds.push_back(measured);
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  bench::ReportFigures({
      {"start-up to first present" + label + ", median of " + std::to_string(runs),
       Fixed(median * 1e3, 0) + " ms", "< 1000 ms", bench::AtMost(median, 1.0)},
      {"  fastest / slowest",
       Fixed(seconds.front() * 1e3, 0) + " / " + Fixed(seconds.back() * 1e3, 0) + " ms", "",
       bench::Verdict::Info},
  });
  return 0;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// Which announced arrival is sensor frame k: the offset seen most often between a presented
// frame's number and the count of arrivals announced before its wait returned.
bool ArrivalOffset(const std::vector<bench::PresentedFrame>& presents,
                   const std::vector<std::int64_t>& arrivals, std::int64_t& offset) {
  std::map<std::int64_t, int> votes;
  for (const bench::PresentedFrame& present : presents) {
    const auto before = std::upper_bound(arrivals.begin(), arrivals.end(), present.updatedAt);
    if (before == arrivals.begin()) continue;
    ++votes[static_cast<std::int64_t>(present.sensorFrame) - (before - arrivals.begin() - 1)];
  }
  if (votes.empty()) return false;
  offset = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->first;
  return true;
}

// Latencies of the frames drawn ahead (1) or not (0), in ms, from each frame's first present.
std::vector<double> LatenciesDrawn(const std::vector<bench::PresentedFrame>& presents,
                                   const std::vector<std::int64_t>& arrivals, std::int64_t offset,
                                   int drewAhead) {
  std::vector<double> latencies;
  std::uint32_t previous = 0;
  bool first = true;
  for (const bench::PresentedFrame& present : presents) {
    if (!first && present.sensorFrame == previous) continue;
    first = false;
    previous = present.sensorFrame;
    if (present.drewAhead != drewAhead) continue;
    const std::int64_t index = static_cast<std::int64_t>(present.sensorFrame) - offset;
    if (index < 0 || index >= static_cast<std::int64_t>(arrivals.size())) continue;
    latencies.push_back(
        static_cast<double>(present.presentedAt - arrivals[static_cast<std::size_t>(index)]) * 1e-6);
  }
  return latencies;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The replay sensor draws its depth picture ahead for blocks of frames and on the program's
// thread for the blocks between, in one real-time run: latencies of each kind side by side.
int MeasureDrawingAhead(double seconds, const std::string& label) {
  constexpr int kBlockFrames = 30;
  const replay::ReplayInstallation sensor(kRealTimeSensor);
  std::vector<bench::PresentedFrame> presents;
  const auto expected = static_cast<std::size_t>((seconds + kPacingWarmSeconds) * 60.0) + 1000;
  presents.reserve(expected);
  std::vector<std::int64_t> arrivals(expected);
  LeaveOnMessageBox(-1);
  bench::ProbePacing(kPacingWarmSeconds, seconds, presents, arrivals);
  bench::AlternateDrawingAhead(kBlockFrames);
  RunProgram();
  std::int64_t offset = 0;
  if (presents.size() < 2 || !ArrivalOffset(presents, arrivals, offset)) {
    std::fprintf(stderr, "the program presented too few frames\n");
    return 1;
  }
  const std::vector<double> ahead = LatenciesDrawn(presents, arrivals, offset, 1);
  const std::vector<double> plain = LatenciesDrawn(presents, arrivals, offset, 0);
  if (ahead.empty() || plain.empty()) {
    std::fprintf(stderr, "no frames of one kind\n");
    return 1;
  }
  bench::ReportFigures({
      {"depth picture drawn ahead" + label + ": mean latency off / on",
       Fixed(Mean(plain) / Mean(ahead), 2) + "x (" + Fixed(Mean(plain), 1) + ", " +
           Fixed(Mean(ahead), 1) + " ms)",
       "", bench::Verdict::Info},
      {"  99th percentile off / on",
       Fixed(Percentile(plain, 0.99) / Percentile(ahead, 0.99), 2) + "x (" +
           Fixed(Percentile(plain, 0.99), 1) + ", " + Fixed(Percentile(ahead, 0.99), 1) + " ms; " +
           std::to_string(plain.size()) + " and " + std::to_string(ahead.size()) + " frames)",
       "", bench::Verdict::Info},
  });
  return 0;
}

int MeasurePacing(double seconds, const std::string& label) {
  const replay::ReplayInstallation sensor(kRealTimeSensor);
  std::vector<bench::PresentedFrame> presents;
  const auto expected = static_cast<std::size_t>((seconds + kPacingWarmSeconds) * 60.0) + 1000;
  presents.reserve(expected);
  std::vector<std::int64_t> arrivals(expected);
  LeaveOnMessageBox(-1);
  bench::ProbePacing(kPacingWarmSeconds, seconds, presents, arrivals);
  RunProgram();
  if (presents.size() < 2) {
    std::fprintf(stderr, "the program presented too few frames\n");
    return 1;
  }

  const std::uint32_t first = presents.front().sensorFrame;
  const std::uint32_t last = presents.back().sensorFrame;
  const double sensorFrames = static_cast<double>(last - first) + 1;
  std::map<std::uint32_t, std::int64_t> firstPresentOf;
  for (const bench::PresentedFrame& present : presents) {
    firstPresentOf.emplace(present.sensorFrame, present.presentedAt);
  }
  const double shown = static_cast<double>(firstPresentOf.size());
  const double dropped = sensorFrames - shown;
  const double doubled = static_cast<double>(presents.size()) - shown;
  const double ratio = static_cast<double>(presents.size()) / sensorFrames;

  std::vector<Figure> figures;
  figures.push_back(
      {"pacing" + label + ": presents per sensor frame over " + Fixed(seconds, 0) + " s",
       Fixed(ratio, 3), "1.000",
       dropped == 0 && doubled == 0 ? bench::Verdict::Met : bench::Verdict::Missed});
  figures.push_back({"  sensor frames / dropped / doubled",
                     Fixed(sensorFrames, 0) + " / " + Fixed(dropped, 0) + " / " + Fixed(doubled, 0),
                     "", bench::Verdict::Info});
  std::int64_t offset = 0;
  if (!ArrivalOffset(presents, arrivals, offset)) {
    figures.push_back({"arrival to present" + label, "unknown (no arrivals seen)", "< 33 ms",
                       bench::Verdict::Missed});
  } else {
    std::vector<double> latencies;
    for (const auto& [frame, presentedAt] : firstPresentOf) {
      const std::int64_t index = static_cast<std::int64_t>(frame) - offset;
      if (index < 0 || index >= static_cast<std::int64_t>(arrivals.size())) continue;
      latencies.push_back(
          static_cast<double>(presentedAt - arrivals[static_cast<std::size_t>(index)]) * 1e-6);
    }
    double sum = 0;
    for (const double latency : latencies) sum += latency;
    const double mean = latencies.empty() ? 0 : sum / static_cast<double>(latencies.size());
    const double p99 = Percentile(latencies, 0.99);
    const double limit = 1000.0 / kSensorFramesPerSecond;
    figures.push_back({"arrival to present" + label + ", 99th percentile", Fixed(p99, 1) + " ms",
                       "< 33 ms", bench::AtMost(p99, limit)});
    figures.push_back({"  mean / slowest",
                       Fixed(mean, 1) + " / " + Fixed(Percentile(latencies, 1.0), 1) + " ms", "",
                       bench::Verdict::Info});
  }
  bench::ReportFigures(figures);
  return 0;
}

int WriteCameraVideo(const std::string& path) {
  const camera::PersonVideo video{SORVELIN_MODEL_TOOL, SORVELIN_PRODUCT_FOLDER, kCameraFramesPerSecond};
  std::string error;
  if (!camera::WritePersonVideo(video, path, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

// The goal for the CPUs this process may run on: 30 new poses a second on 4, 28 on 2.
double NewPoseGoal(std::string& goalText) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  if (count == 4) goalText = ">= 30";
  if (count == 2) goalText = ">= 28";
  return count == 4 ? 30.0 : count == 2 ? 28.0 : 0.0;
}

// The gaps between successive new poses, in ms.
std::vector<double> NewPoseGaps(const std::vector<bench::PresentedFrame>& presents) {
  std::vector<double> gaps;
  std::int64_t previous = 0;
  for (const bench::PresentedFrame& present : presents) {
    if (!present.newPose) continue;
    if (previous != 0) gaps.push_back(static_cast<double>(present.presentedAt - previous) * 1e-6);
    previous = present.presentedAt;
  }
  return gaps;
}

int MeasureCamera(const std::string& videoArgument, double seconds, const std::string& label,
                  const std::string& moreSettings) {
  // The settings take relative paths from their own folder.
  const std::string video = std::filesystem::absolute(videoArgument).string();
  if (access(video.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "no video at %s (camera-video OUT.avi writes one)\n", video.c_str());
    return 2;
  }
  // The module's own settings but for the video in the camera's place, seen through the field of
  // view the video was drawn with: the person is tracked after calibrating with the pose.
  const replay::ReplayInstallation sensor("[camera]\nfile = \"" + video + "\"\nfield_of_view = 62.7\n" +
                                              moreSettings + "\n",
                                          SORVELIN_CAMERA_MODULE, "SorvelinCamera.ini");
  std::vector<bench::PresentedFrame> presents;
  presents.reserve(static_cast<std::size_t>((seconds + kCameraWarmSeconds) * 120.0) + 1000);
  std::vector<std::int64_t> arrivals(1);
  LeaveOnMessageBox(-1);
  bench::ProbePoses(kCameraWarmSeconds, seconds, kCameraGiveUpSeconds, presents, arrivals);
  RunProgram();
  if (presents.size() < 2) {
    std::fprintf(stderr, "the program never showed a tracked user, or presented too few frames\n");
    return 1;
  }
  const double span = static_cast<double>(presents.back().presentedAt - presents.front().presentedAt) * 1e-9;
  double tracked = 0;
  double newPoses = 0;
  for (const bench::PresentedFrame& present : presents) {
    tracked += present.tracked ? 1 : 0;
    newPoses += present.newPose ? 1 : 0;
  }
  const double videoRate = cv::VideoCapture(video, cv::CAP_FFMPEG).get(cv::CAP_PROP_FPS);
  const double presentRate = static_cast<double>(presents.size() - 1) / span;
  const double poseRate = newPoses / span;
  const std::vector<double> gaps = NewPoseGaps(presents);
  std::string goalText;
  const double goal = NewPoseGoal(goalText);
  bench::ReportFigures({
      {"camera, program drawing" + label + ": new poses shown a second over " + Fixed(span, 0) + " s",
       Fixed(poseRate, 1), goalText, goal > 0 ? bench::AtLeast(poseRate, goal) : bench::Verdict::Info},
      {"  presents a second; of the video's " + Fixed(videoRate, 0) + " pictures a second shown as poses",
       Fixed(presentRate, 1) + "; " + Fixed(100.0 * poseRate / videoRate, 0) + "%", "", bench::Verdict::Info},
      {"  presents with the user tracked; gap between new poses, median / 95th percentile",
       Fixed(100.0 * tracked / static_cast<double>(presents.size()), 1) + "%; " +
           Fixed(Percentile(gaps, 0.5), 1) + " / " + Fixed(Percentile(gaps, 0.95), 1) + " ms",
       "", bench::Verdict::Info},
      {"  first present to the first with the user tracked (the video loops every " +
           Fixed(camera::kPersonVideoSeconds, 0) + " s)",
       Fixed(bench::SecondsUntilTracked(), 1) + " s", "", bench::Verdict::Info},
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "startup-child" && argc > 2) return RunStartupChild(argv[2]);
  if (verb == "camera-video" && argc > 2) return WriteCameraVideo(argv[2]);
  // A private runtime folder: the single-instance lock of these runs is theirs alone.
  const bench::ScratchFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const std::string label = argc > 3 ? std::string(" (") + argv[3] + ")" : "";
  if (verb == "startup") return MeasureStartup(argc > 2 ? std::atoi(argv[2]) : 5, label);
  if (verb == "pacing") return MeasurePacing(argc > 2 ? std::atof(argv[2]) : 60.0, label);
  if (verb == "pacing-ahead") {
    return MeasureDrawingAhead(argc > 2 ? std::atof(argv[2]) : 60.0, label);
  }
  if (verb == "camera" && argc > 2) {
    const std::string cameraLabel = argc > 4 ? std::string(" (") + argv[4] + ")" : "";
    return MeasureCamera(argv[2], argc > 3 ? std::atof(argv[3]) : 60.0, cameraLabel, argc > 5 ? argv[5] : "");
  }
  std::fprintf(stderr,
               "usage: %s startup [RUNS] | pacing [SECONDS] | pacing-ahead [SECONDS] | camera-video OUT.avi"
               " | camera VIDEO [SECONDS]\n",
               argv[0]);
  return 2;
}
