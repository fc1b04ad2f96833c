// The pose networks and pipeline per frame, on the thread count given: the landmark networks
// (lite, full), the detector, and the whole pipeline in tracking mode with the full network.
// scripts/bench runs it pinned to 1, 2 and 4 CPUs with as many threads.
//   sorvelin_bench_pose THREADS [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/FigureTable.h"
#include "pose/DepthwiseConvolution.h"
#include "pose/LandmarkNetwork.h"
#include "pose/PoseDetector.h"
#include "pose/PoseGeometry.h"
#include "pose/PosePipeline.h"

namespace {

using bench::Figure;
using bench::Fixed;

const std::string kWeights = SORVELIN_POSE_WEIGHTS;
const std::string kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
// Judged in main for two threads only; the goal text there spells out the 20 separately, so a
// change here needs one there too.
constexpr double kFullGoalMs = 20.0;

// Reads one network from the weights folder and keeps it on OpenCV's own backend and the CPU,
// where the thread count set in main applies.
cv::dnn::Net Load(const std::string& file) {
  cv::dnn::Net net = pose::ReadPoseNetwork(kWeights + "/" + file);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

void LandmarkNetwork(benchmark::State& state, pose::LandmarkModel model) {
  pose::LandmarkNetwork network(Load(pose::LandmarkFileName(model)));
  const cv::Mat picture = cv::imread(kMessi);
  // The same picture and region as in CompareDepthwise, so both time the network on equal input.
  const pose::Region region{273, 215, 378, 378, -0.28f};
  network.Run(picture, region);  // OpenCV sets a network up on its first run
  // DoNotOptimize makes the result count as used, so the compiler can't drop the run being timed.
  for (auto _ : state) benchmark::DoNotOptimize(network.Run(picture, region));
}

// The full network with OpenCV's own depthwise convolutions against ours: blocks of runs of
// each in turn, so that the machine's other load weighs on both alike. The medians, in ms.
struct DepthwiseComparison {
  double opencv = 0.0, ours = 0.0;
};

// The order of steps matters: the plain network must have had its first run before Load prepares
// the second, because the kernels are settled when the layers are made.
DepthwiseComparison CompareDepthwise() {
  pose::UseOpenCvDepthwiseConvolution();
  cv::dnn::Net plain = cv::dnn::readNetFromONNX(kWeights + "/" + pose::LandmarkFileName(pose::LandmarkModel::Full));
  plain.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  pose::LandmarkNetwork theirs(plain);
  const cv::Mat picture = cv::imread(kMessi);
  const pose::Region region{273, 215, 378, 378, -0.28f};
  theirs.Run(picture, region);  // its layers are made here, on OpenCV's kernels
  // The baseline is taken after the plain network's run, so a higher count later can only come
  // from the second network.
  const int fastLayers = pose::FastDepthwiseLayerCount();
  pose::LandmarkNetwork ours(Load(pose::LandmarkFileName(pose::LandmarkModel::Full)));
  ours.Run(picture, region);
  // With an unchanged count both sides would have run on the same kernels and their ratio would
  // say nothing; main catches this and prints no figures.
  if (pose::FastDepthwiseLayerCount() == fastLayers) throw std::runtime_error("our depthwise kernel did not run");
  constexpr int kRounds = 20, kBlock = 5;
  std::vector<double> times[2];
  // 20 rounds of 5 runs give 100 times for each network.
  for (int round = 0; round < kRounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      pose::LandmarkNetwork& network = which == 0 ? theirs : ours;
      for (int i = 0; i < kBlock; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(network.Run(picture, region));
        times[which].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
    }
  }
  for (std::vector<double>& list : times) std::sort(list.begin(), list.end());
  // With 100 sorted times this takes index 50, the upper of the two middle values.
  return {times[0][times[0].size() / 2], times[1][times[1].size() / 2]};
}

void Detector(benchmark::State& state) {
  pose::PoseDetector detector(Load(pose::kDetectorFileName));
  const cv::Mat picture = cv::imread(kMessi);
  detector.Detect(picture, 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize(detector.Detect(picture, 0.5f));
}

// Times the pipeline while it follows a person it has already found, feeding it the same picture
// again and again.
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
  // Counted after the first Process, so a detection needed to find the person isn't held against
  // the timed loop.
  const int detections = pipeline->DetectorRuns();
  for (auto _ : state) {
    // The pipeline is told that a thirtieth of a second passes per picture, however long the run
    // really took: after 30 iterations it is at about 1.0.
    seconds += 1.0 / 30.0;
    benchmark::DoNotOptimize(pipeline->Process(picture, seconds));
  }
  // A further detector run would mix detection time into the tracking figure, so the result is
  // marked as an error.
  if (pipeline->DetectorRuns() != detections) state.SkipWithError("the track was lost");
}

// The name must match one registered in main; 0.0184 seconds per iteration becomes 18.4.
double Milliseconds(const bench::CapturingReporter& results, const std::string& name) {
  return results.Get(name).realSecondsPerIteration * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that isn't a number, so "abc" ends here as "0" does.
  if (argc < 2 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: sorvelin_bench_pose THREADS [benchmark options]\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  cv::setNumThreads(threads);
  // Takes THREADS out before the benchmark library reads the options: {program, "2", option}
  // becomes {program, option}, with argc down from 3 to 2.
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
  try {
    // Runs after the registered benchmarks, so its switch to OpenCV's kernels can't affect their
    // times.
    const DepthwiseComparison comparison = CompareDepthwise();
    const std::string on = ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    const double full = Milliseconds(reporter, "BM_LandmarkFull");
    // The comparison shows OpenCV's time over ours, so above 1 ours is faster: 30.0 and 20.0 ms
    // give 1.50x.
    std::vector<Figure> figures = {
        {"pose: landmark lite" + on, Fixed(Milliseconds(reporter, "BM_LandmarkLite"), 1) + " ms",
         "", bench::Verdict::Info},
        {"pose: landmark full" + on, Fixed(full, 1) + " ms",
         threads == 2 ? "<= 20 ms" : "", threads == 2 ? bench::AtMost(full, kFullGoalMs)
                                                      : bench::Verdict::Info},
        {"pose: landmark full, OpenCV's depthwise convolutions / ours, alternating" + on,
         Fixed(comparison.opencv / comparison.ours, 2) + "x (" + Fixed(comparison.opencv, 1) +
             ", " + Fixed(comparison.ours, 1) + " ms)",
         "", bench::Verdict::Info},
        {"pose: detector" + on, Fixed(Milliseconds(reporter, "BM_Detector"), 1) + " ms", "",
         bench::Verdict::Info},
        {"pose: pipeline tracking, full" + on,
         Fixed(Milliseconds(reporter, "BM_TrackingPipeline"), 1) + " ms", "",
         bench::Verdict::Info}};
    bench::ReportFigures(figures);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "no figures: %s\n", error.what());
    return 1;
  }
  return 0;
}
