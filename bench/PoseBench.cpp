// The pose networks and pipeline per frame, on the thread count given: the landmark networks
// (lite, full), the detector, and the whole pipeline in tracking mode with the full network, on
// the back end the program chooses here; then the full network on each runner in turns: ours
// on XNNPACK, ours on OpenCV DNN, and onnxruntime (the npm package's CPU library, in a node
// process of its own, when SORVELIN_ONNXRUNTIME names the folder it is installed in).
// scripts/bench runs it pinned to 1, 2 and 4 CPUs with as many threads.
//   sorvelin_bench_pose THREADS [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/FigureTable.h"
#include "bench/PeerProcess.h"
#include "pose/DepthwiseConvolution.h"
#include "pose/LandmarkNetwork.h"
#include "pose/NetworkRunner.h"
#include "pose/PoseDetector.h"
#include "pose/PoseGeometry.h"
#include "pose/PosePipeline.h"

namespace {

using bench::Figure;
using bench::Fixed;

const std::string kWeights = SORVELIN_POSE_WEIGHTS;
const std::string kPeerScript = SORVELIN_ONNXRUNTIME_PEER;
const std::string kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
const pose::Region kMessiRegion{273, 215, 378, 378, -0.28f};
// The goals are judged on two threads only; main() reports the other thread counts without a
// verdict.
constexpr double kFullGoalMs = 20.0;
constexpr double kPeerRatioGoal = 1.0;
// Twenty rounds of blocks of five give 100 timings for each runner.
constexpr int kRounds = 20, kBlock = 5;

// Reads the file whole. One that cannot be opened gives an empty string here, not an error.
std::string Bytes(const std::string& file) {
  std::ifstream in(kWeights + "/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads a network on exactly the back end asked for. A load that fell back to another one throws
// as well, since its times would otherwise be reported under the wrong back end's name.
std::unique_ptr<pose::NetworkRunner> Runner(const std::string& file, int size,
                                            const std::vector<std::string>& outputs,
                                            pose::NetworkBackend backend) {
  std::string error, fallback;
  std::unique_ptr<pose::NetworkRunner> runner =
      pose::LoadNetworkRunner(Bytes(file), file, size, outputs, backend, error, &fallback);
  if (!runner) throw std::runtime_error(error);
  if (runner->Backend() != backend) throw std::runtime_error(file + " fell back to OpenCV: " + fallback);
  return runner;
}

// The benchmarks and the labels in main() both ask here, so the name printed beside a landmark or
// detector time is the back end it was asked to run on.
pose::NetworkBackend Chosen() { return pose::ChooseBackend(pose::FastPathHere()); }

pose::LandmarkNetwork Landmarks(pose::LandmarkModel model, pose::NetworkBackend backend) {
  return pose::LandmarkNetwork(Runner(pose::LandmarkFileName(model), pose::LandmarkNetwork::kInputSize,
                                      pose::LandmarkNetwork::OutputNames(), backend));
}

// Loading the network, reading the picture and the first run all happen before the loop, so they
// stay out of the measured time. DoNotOptimize keeps the compiler from dropping a run whose result
// nobody reads.
void LandmarkNetwork(benchmark::State& state, pose::LandmarkModel model) {
  pose::LandmarkNetwork network = Landmarks(model, Chosen());
  const cv::Mat picture = cv::imread(kMessi);
  network.Run(picture, kMessiRegion);  // OpenCV sets a network up on its first run
  for (auto _ : state) benchmark::DoNotOptimize(network.Run(picture, kMessiRegion));
}

// The full network's input for the footballer's region, as the pipeline makes it.
cv::Mat MessiBlob() {
  cv::Mat crop, blob;
  constexpr int size = pose::LandmarkNetwork::kInputSize;
  // With WARP_INVERSE_MAP the matrix is taken as leading from crop pixels to picture pixels. Where
  // the turned region reaches past the picture, the nearest edge pixel is repeated.
  cv::warpAffine(cv::imread(kMessi), crop, pose::CropSamplingMatrix(kMessiRegion, size), {size, size},
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  // Scales the bytes to 0..1, so 255 becomes 1.0, and swaps OpenCV's blue-green-red order to
  // red-green-blue. The empty size keeps the crop's own.
  cv::dnn::blobFromImage(crop, blob, 1.0 / 255.0, {}, cv::Scalar(), true, false, CV_32F);
  return blob;
}

// Takes its own copy because sorting reorders it. Of an even number of times it returns the upper
// middle one: index 50 of 100. No times give 0, which CompareRunners() relies on to mark a runner
// that did not run.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 2];
}

// Times a block of runs of one runner, appending each in ms.
template <typename RunOnce>
void TimeBlock(RunOnce&& run, std::vector<double>& times) {
  for (int i = 0; i < kBlock; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

// The full network read with OpenCV's own depthwise convolutions against ours, the network
// alone on the same blob, in blocks of runs of each in turn, so that the machine's other load
// weighs on both alike. The medians, in ms.
struct DepthwiseComparison {
  double opencv = 0.0, ours = 0.0;
};

// The order matters: the plain network has to run once before ReadPoseNetwork() is called, because
// its layers are made in that first run with whichever convolution is in force then. Only
// afterwards is our network read and run.
DepthwiseComparison CompareDepthwise() {
  const std::string file = kWeights + "/" + pose::LandmarkFileName(pose::LandmarkModel::Full);
  const std::vector<std::string>& names = pose::LandmarkNetwork::OutputNames();
  const cv::Mat blob = MessiBlob();
  std::vector<cv::Mat> outputs;
  pose::UseOpenCvDepthwiseConvolution();
  cv::dnn::Net plain = cv::dnn::readNetFromONNX(file);
  plain.setInput(blob);
  plain.forward(outputs, names);  // its layers are made here, on OpenCV's kernels
  // Counted after the plain network's first run and before ours, so that a higher count further
  // down can only come from our network. An unchanged count would mean that OpenCV's kernel was
  // being compared with itself.
  const int fastLayers = pose::FastDepthwiseLayerCount();
  cv::dnn::Net ours = pose::ReadPoseNetwork(file);
  ours.setInput(blob);
  ours.forward(outputs, names);
  if (pose::FastDepthwiseLayerCount() == fastLayers) throw std::runtime_error("our depthwise kernel did not run");
  std::vector<double> times[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      cv::dnn::Net& net = which == 0 ? plain : ours;
      TimeBlock([&] { net.setInput(blob); net.forward(outputs, names); }, times[which]);
    }
  }
  return {Median(times[0]), Median(times[1])};
}

// The full network on each runner in turns, on the same blob: medians in ms, and the largest
// difference of onnxruntime's landmarks from ours on XNNPACK. peer 0: onnxruntime did not run.
struct RunnerComparison {
  double xnnpack = 0.0, opencv = 0.0, peer = 0.0;
  double peerDifference = 0.0;
  // Why there is no comparison with onnxruntime; stays empty when the peer ran.
  std::string peerProblem;
};

// Checks the word a peer's line starts with and returns the numbers after it: "times 10.5 11" read
// with the word "times" gives 10.5 and 11. Reading stops at the first thing that is not a number.
// Another first word throws with the whole line, so the peer's own message is shown.
std::vector<double> Numbers(const std::string& line, const std::string& word) {
  std::istringstream in(line);
  std::string first;
  in >> first;
  if (first != word) throw std::runtime_error("onnxruntime's peer said: " + line);
  return {std::istream_iterator<double>(in), std::istream_iterator<double>()};
}

// Gives the same blob to the runners in this process and, through a file, to the onnxruntime peer.
// The peer first answers "ready" with its landmarks, then one "times" line for each block asked of
// it. A missing or unstarted peer only sets peerProblem, but one that stops later or answers with
// something else throws, which costs the whole comparison.
RunnerComparison CompareRunners(int threads, bool withXnnpack) {
  RunnerComparison result;
  const cv::Mat blob = MessiBlob();
  const std::string fullFile = pose::LandmarkFileName(pose::LandmarkModel::Full);
  std::unique_ptr<pose::NetworkRunner> fast;
  if (withXnnpack) {
    fast = Runner(fullFile, pose::LandmarkNetwork::kInputSize, pose::LandmarkNetwork::OutputNames(),
                  pose::NetworkBackend::Xnnpack);
  }
  std::unique_ptr<pose::NetworkRunner> opencv = Runner(
      fullFile, pose::LandmarkNetwork::kInputSize, pose::LandmarkNetwork::OutputNames(), pose::NetworkBackend::OpenCv);
  // These first runs are not timed. They set the networks up and provide the landmarks that the
  // peer's are held against. Without XNNPACK the reference comes from the OpenCV runner.
  const std::vector<cv::Mat>* first = (fast ? *fast : *opencv).RunBlob(blob);
  if (!first || !opencv->RunBlob(blob)) throw std::runtime_error("the full network did not run");
  // Copying a cv::Mat shares its data, so the clone keeps these landmarks whatever later runs
  // write to the runner's outputs.
  const cv::Mat reference = (*first)[0].clone();

  std::unique_ptr<bench::PeerProcess> peer;
  const char* runtime = std::getenv("SORVELIN_ONNXRUNTIME");
  // The process number in the name keeps benches running at the same time from sharing a file.
  const std::filesystem::path inputFile =
      std::filesystem::temp_directory_path() / ("sorvelin-bench-input-" + std::to_string(::getpid()) + ".f32");
  if (!runtime || !std::filesystem::is_directory(std::string(runtime) + "/node_modules/onnxruntime-node")) {
    result.peerProblem = "SORVELIN_ONNXRUNTIME names no onnxruntime-node installation (scripts/bench installs it)";
  } else {
    // Writes the blob as bare 32-bit floats, four bytes for each element. The stream is a
    // temporary that closes at the end of this statement, so the file is complete before the peer
    // starts.
    std::ofstream(inputFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.ptr<float>()), static_cast<std::streamsize>(blob.total() * 4));
    ::setenv("NODE_PATH", (std::string(runtime) + "/node_modules").c_str(), 1);
    // NODE_PATH has to be set by now, as the peer gets this process's environment when it is
    // started.
    peer = std::make_unique<bench::PeerProcess>(std::vector<std::string>{
        "node", kPeerScript, kWeights + "/" + fullFile, inputFile.string(), std::to_string(threads)});
    std::string line;
    // Waits for the peer's first line, so its start-up is over before any block is timed. The peer
    // can be started and still end without a line, hence both checks.
    if (!peer->Running() || !peer->ReadLine(line)) {
      result.peerProblem = "onnxruntime's peer did not start";
      peer.reset();
    } else {
      const std::vector<double> landmarks = Numbers(line, "ready");
      // The loop below reads the reference by the peer's index, so the two counts must be equal.
      if (landmarks.size() != reference.total()) throw std::runtime_error("onnxruntime gave other landmarks");
      for (std::size_t i = 0; i < landmarks.size(); ++i) {
        result.peerDifference =
            std::max(result.peerDifference, std::abs(landmarks[i] - static_cast<double>(reference.ptr<float>()[i])));
      }
    }
  }
  // In order: ours on XNNPACK, ours on OpenCV DNN, onnxruntime. A runner that is absent leaves its
  // list empty.
  std::vector<double> times[3];
  for (int round = 0; round < kRounds; ++round) {
    if (fast) TimeBlock([&] { fast->RunBlob(blob); }, times[0]);
    TimeBlock([&] { opencv->RunBlob(blob); }, times[1]);
    if (peer) {
      std::string line;
      // Asks for a block as long as ours and waits for its line. The times are those the peer
      // reports, so the trip through the pipes is not measured here.
      if (!peer->WriteLine(std::to_string(kBlock)) || !peer->ReadLine(line)) {
        throw std::runtime_error("onnxruntime's peer stopped");
      }
      const std::vector<double> peerTimes = Numbers(line, "times");
      times[2].insert(times[2].end(), peerTimes.begin(), peerTimes.end());
    }
  }
  // Ending the peer waits for its process to exit, so nothing is reading the input file when it is
  // removed.
  peer.reset();
  std::filesystem::remove(inputFile);
  result.xnnpack = Median(times[0]);
  result.opencv = Median(times[1]);
  result.peer = Median(times[2]);
  return result;
}

void Detector(benchmark::State& state) {
  pose::PoseDetector detector(Runner(pose::kDetectorFileName, pose::PoseDetector::kInputSize,
                                     pose::PoseDetector::OutputNames(), Chosen()));
  const cv::Mat picture = cv::imread(kMessi);
  detector.Detect(picture, 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize(detector.Detect(picture, 0.5f));
}

// Shows the same still picture again and again, with a clock that moves on by a thirtieth of a
// second each time, as from a camera at 30 frames a second. The first, untimed call finds the
// person.
void TrackingPipeline(benchmark::State& state) {
  std::string error;
  const std::unique_ptr<pose::PosePipeline> pipeline =
      pose::PosePipeline::Create(kWeights, pose::PipelineSettings{}, error);
  if (!pipeline) {
    state.SkipWithError(error.c_str());
    return;
  }
  const cv::Mat picture = cv::imread(kMessi);
  double seconds = 0.0;
  pipeline->Process(picture, seconds);
  const int detections = pipeline->DetectorRuns();
  for (auto _ : state) {
    seconds += 1.0 / 30.0;
    benchmark::DoNotOptimize(pipeline->Process(picture, seconds));
  }
  // If the detector ran again during the loop, its time would be mixed into the tracking figure,
  // so the result is marked as failed.
  if (pipeline->DetectorRuns() != detections) state.SkipWithError("the track was lost");
}

// The name must be one of those registered in main().
double Milliseconds(const bench::CapturingReporter& results, const std::string& name) {
  return results.Get(name).realSecondsPerIteration * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: sorvelin_bench_pose THREADS [benchmark options]\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  // Set before any network is loaded, so that OpenCV's work in all the measurements uses this
  // count. The peer is given the same number as an argument.
  cv::setNumThreads(threads);
  std::signal(SIGPIPE, SIG_IGN);  // a peer that dies is reported, not fatal
  // Removes THREADS before the benchmark library reads the options: program, 2, option becomes
  // program, option.
  argv[1] = argv[0];
  --argc;
  ++argv;

  benchmark::RegisterBenchmark("BM_LandmarkLite", LandmarkNetwork, pose::LandmarkModel::Lite)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LandmarkFull", LandmarkNetwork, pose::LandmarkModel::Full)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Detector", Detector)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TrackingPipeline", TrackingPipeline)
      ->Unit(benchmark::kMillisecond);

  bench::CapturingReporter reporter;
  bench::RunBenchmarks(argc, argv, reporter);
  // The comparisons throw when a network or the peer lets them down. No table is printed then, not
  // even for the benchmarks that have already run, and the exit status is 1.
  try {
    const pose::NetworkBackend chosen = Chosen();
    const bool fast = chosen == pose::NetworkBackend::Xnnpack;
    const DepthwiseComparison depthwise = CompareDepthwise();
    const RunnerComparison runners = CompareRunners(threads, fast);
    const std::string on = ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    const std::string by = std::string(" (") + pose::BackendName(chosen) + ")";
    const double full = Milliseconds(reporter, "BM_LandmarkFull");
    // The full network's goal of 20 ms applies with two threads; with any other count its goal
    // column stays empty and the verdict is only Info.
    std::vector<Figure> figures = {
        {"pose: landmark lite" + by + on, Fixed(Milliseconds(reporter, "BM_LandmarkLite"), 1) + " ms",
         "", bench::Verdict::Info},
        {"pose: landmark full" + by + on, Fixed(full, 1) + " ms",
         threads == 2 ? "<= 20 ms" : "", threads == 2 ? bench::AtMost(full, kFullGoalMs)
                                                      : bench::Verdict::Info},
        {"pose: landmark full network, OpenCV's depthwise convolutions / ours, alternating" + on,
         Fixed(depthwise.opencv / depthwise.ours, 2) + "x (" + Fixed(depthwise.opencv, 1) +
             ", " + Fixed(depthwise.ours, 1) + " ms)",
         "", bench::Verdict::Info},
        {"pose: detector" + by + on, Fixed(Milliseconds(reporter, "BM_Detector"), 1) + " ms", "",
         bench::Verdict::Info},
        {"pose: pipeline tracking, full" + by + on,
         Fixed(Milliseconds(reporter, "BM_TrackingPipeline"), 1) + " ms", "",
         bench::Verdict::Info}};
    // Without XNNPACK its median is 0, and the ratio would divide by it.
    if (fast) {
      figures.push_back({"pose: landmark full network, OpenCV DNN / XNNPACK, alternating" + on,
                         Fixed(runners.opencv / runners.xnnpack, 2) + "x (" + Fixed(runners.opencv, 1) + ", " +
                             Fixed(runners.xnnpack, 1) + " ms)",
                         "", bench::Verdict::Info});
    }
    // A median of 0 means that the peer never ran.
    if (runners.peer > 0.0) {
      const double ours = fast ? runners.xnnpack : runners.opencv;
      // Below 1 means ours is the faster: 18 ms against 20 ms gives 0.90x.
      const double ratio = ours / runners.peer;
      figures.push_back({"pose: landmark full network, ours" + by + " / onnxruntime, alternating" + on,
                         Fixed(ratio, 2) + "x (" + Fixed(ours, 1) + ", " + Fixed(runners.peer, 1) + " ms)",
                         threads == 2 ? "<= 1.0x" : "",
                         threads == 2 ? bench::AtMost(ratio, kPeerRatioGoal) : bench::Verdict::Info});
      // The difference is scaled to show small values: 0.00123 is printed as 12.3e-4 px.
      figures.push_back({"  largest landmark difference, onnxruntime against ours" + by,
                         Fixed(runners.peerDifference * 1e4, 1) + "e-4 px", "", bench::Verdict::Info});
    } else {
      std::fprintf(stderr, "no onnxruntime comparison: %s\n", runners.peerProblem.c_str());
    }
    bench::ReportFigures(figures);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "no figures: %s\n", error.what());
    return 1;
  }
  return 0;
}
