// Whole frames as the program draws them: RenderFrame with the replay sensor in free run (no
// waiting for the sensor), three characters of a size at 1920 x 1080 on whatever OpenGL the
// process gets (llvmpipe here), through SDL's offscreen driver unless SDL_VIDEODRIVER says
// otherwise. Per frame: frames a second, the main thread's CPU time and the part of it spent
// outside the graphics driver, and allocations by whom.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "bench/AllocationCount.h"
#include "bench/BenchModels.h"
#include "bench/CpuSampler.h"
#include "bench/FigureTable.h"
#include "model/ModelLoader.h"
#include "platform/HeapSettings.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "render/Camera.h"
#include "render/Device.h"
#include "render/Frame.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"
#include "replay/testing/ReplayInstallation.h"
#include "tracking/SensorSession.h"

namespace {

using bench::CodeOwner;
using bench::Figure;
using bench::Fixed;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint32_t kFrameSize = 20000;
constexpr std::uint32_t kGrowthSizes[] = {1000, 10000, 65535};
constexpr int kWarmFrames = 30;
constexpr int kFramesToTrack = 300;  // the replay user is tracked within a few
// The kernel fires CPU-time timers on its scheduler tick, so samples come no faster than that.
constexpr long kSamplePeriodMicroseconds = 1000;

// Free run, and a user who is tracked within a few frames.
constexpr const char* kFreeRunSensor =
    "[sensor]\n"
    "pacing = freerun\n"
    "[user]\n"
    "appear = 1f\n"
    "pose_delay = 1f\n"
    "calibration_time = 1f\n";

double ThreadSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The three characters of one size, with their joint maps; lent to the Application while their
// benchmark runs.
struct DancerSet {
  std::unique_ptr<BoneModel> center;
  std::unique_ptr<BoneModel> left;
  std::unique_ptr<BoneModel> right;
  std::unique_ptr<Texture> background;  // none: the harness's own
};

std::unique_ptr<BoneModel> LoadDancer(const std::filesystem::path& path) {
  auto model = std::make_unique<BoneModel>();
  if (Failed(LoadBoneModel(nullptr, bench::LoaderPath(path), *model))) {
    throw std::runtime_error("cannot load " + path.string());
  }
  return model;
}

// A background the size of the picture, in soft bands, so the sprite draws every pixel.
std::unique_ptr<Texture> MakeBackground() {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(30 + y / 12), static_cast<std::uint8_t>(20 + x / 24),
                   static_cast<std::uint8_t>(60 + (x + y) / 40), 255});
    }
  }
  return std::make_unique<Texture>(kWidth, kHeight, std::move(rgba));
}

// The program's Application with a device on a hidden window of the picture's size, the effect,
// the camera, the status sheet and a background; theApplication while it lives.
class FrameHarness {
 public:
  FrameHarness() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.maximized = false;
    options.visible = false;
    window_ = Window::Create(options);
    if (!window_) throw std::runtime_error("no window");
    application_.device = std::make_unique<GraphicsDevice>(window_.get());
    if (Failed(CreateGraphicsDevice(*application_.device))) {
      throw std::runtime_error("no graphics device");
    }
    application_.skinEffect = std::make_unique<SkinMeshEffect>();
    if (Failed(CreateSkinMeshEffect(*application_.skinEffect, *application_.device->d3dDevice))) {
      throw std::runtime_error("no skin-mesh effect");
    }
    SetCamera(application_);
    if (Failed(CreateTextureFromMemory(nullptr, FindResource("PNG_APP"),
                                       application_.statusTexture))) {
      throw std::runtime_error("no status sheet");
    }
    application_.backgroundTexture = MakeBackground();
    application_.backgroundWidth = kWidth;
    application_.backgroundHeight = kHeight;
    theApplication = &application_;
  }

  ~FrameHarness() {
    theApplication = nullptr;
    application_.statusTexture.reset();
    application_.backgroundTexture.reset();
    application_.centerModel.reset();
    application_.leftModel.reset();
    application_.rightModel.reset();
    application_.skinEffect.reset();
    ReleaseGraphicsDevice(application_.device);
  }

  Application& application() { return application_; }

  // Puts the set's characters in the Application (and takes back the ones there).
  void Swap(DancerSet& set) {
    std::swap(application_.centerModel, set.center);
    std::swap(application_.leftModel, set.left);
    std::swap(application_.rightModel, set.right);
    // Symmetric: after the first swap the set holds the harness's background.
    if (set.background) {
      std::swap(application_.backgroundTexture, set.background);
      application_.backgroundWidth = application_.backgroundTexture->Width();
      application_.backgroundHeight = application_.backgroundTexture->Height();
    }
    if (!application_.centerModel) return;
    if (Failed(BuildJointBoneMap(application_.centerJoints, *application_.centerModel)) ||
        Failed(BuildJointBoneMap(application_.leftJoints, *application_.leftModel)) ||
        Failed(BuildJointBoneMap(application_.rightJoints, *application_.rightModel))) {
      throw std::runtime_error("a character lacks a joint bone");
    }
  }

 private:
  std::unique_ptr<Window> window_;
  Application application_;
};

void RenderFrames(benchmark::State& state, FrameHarness& harness, DancerSet& set) {
  harness.Swap(set);
  Application& application = harness.application();
  for (int frame = 0; frame < kFramesToTrack && application.trackingState != SkeletonTracked;
       ++frame) {
    RenderFrame();
  }
  // The first draws upload the meshes and compile the shaders' variants.
  for (int frame = 0; frame < kWarmFrames; ++frame) RenderFrame();
  if (application.trackingState != SkeletonTracked) {
    state.SkipWithError("the replay user is not tracked");
    harness.Swap(set);
    return;
  }

  bench::CpuSampler sampler(kSamplePeriodMicroseconds);
  std::int64_t untracked = 0;
  const double threadStart = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double processStart = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID);
  bench::StartCountingAllocations();
  sampler.Start();
  for (auto _ : state) {
    RenderFrame();
    untracked += application.trackingState != SkeletonTracked ? 1 : 0;
  }
  sampler.Stop();
  bench::StopCountingAllocations();
  const double threadSeconds = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
  const double processSeconds = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  harness.Swap(set);

  const auto frames = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["untracked_frames"] = static_cast<double>(untracked);
  state.counters["main_cpu_ms"] = threadSeconds * 1e3 / frames;
  state.counters["process_cpu_ms"] = processSeconds * 1e3 / frames;
  // The samples split the main thread's measured CPU time between the owners.
  const bench::OwnerCounts samples = sampler.Counts();
  const double total = static_cast<double>(samples.Total());
  for (std::size_t i = 0; i < bench::kCodeOwnerCount; ++i) {
    const auto owner = static_cast<CodeOwner>(i);
    const double share = total > 0 ? static_cast<double>(samples[owner]) / total : 0.0;
    state.counters[std::string("cpu_ms_") + bench::CodeOwnerName(owner)] =
        share * threadSeconds * 1e3 / frames;
  }
  state.counters["cpu_samples"] = total;
  const bench::OwnerCounts allocations = bench::CountedAllocations();
  for (std::size_t i = 0; i < bench::kCodeOwnerCount; ++i) {
    const auto owner = static_cast<CodeOwner>(i);
    state.counters[std::string("allocs_") + bench::CodeOwnerName(owner)] =
        static_cast<double>(allocations[owner]) / frames;
  }
}

constexpr const char* kClearAndPresentName = "BM_ClearAndPresent";

// Frames that only clear and present: the most frames a second this device and window give at
// this size, whatever is drawn in them.
void ClearAndPresent(benchmark::State& state, FrameHarness& harness) {
  Device& device = *harness.application().device->d3dDevice;
  for (auto _ : state) {
    device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (Succeeded(device.BeginScene())) device.EndScene();
    device.Present();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A way of working that changes no pixel, switched off and on by the harness.
struct Lever {
  const char* name;   // in the benchmark's name
  const char* label;  // in the figures
  void (*set)(Application& application, bool on);
  // Whether off leaves nothing behind that on cannot undo; when not, all frames with the lever on
  // come first and all frames with it off after them.
  bool alternates;
};

void SetFlushBetweenDraws(Application& application, bool on) {
  application.device->d3dDevice->options().flushBetweenDraws = on;
}

// Off is glibc's default values as its manual gives them, set explicitly: that also stops glibc
// from raising its thresholds by itself, which is how a process that never freed a large block
// runs. Once a heap has been trimmed that way it goes on shrinking and growing with the settings
// back on, so this lever does not alternate.
void SetHeapSettings(Application&, bool on) {
  if (on) {
    KeepFreedMemoryForReuse();
    return;
  }
  constexpr int kLibraryDefault = 128 << 10;
  mallopt(M_TRIM_THRESHOLD, kLibraryDefault);
  mallopt(M_TOP_PAD, kLibraryDefault);
  mallopt(M_MMAP_THRESHOLD, kLibraryDefault);
}

// The replay sensor draws the next frame's depth picture on a worker thread, or on this one.
void SetDrawAhead(Application&, bool on) {
  xnSetIntProperty(GetSensorSession().depthGenerator, "Sorvelin.DrawAhead", on ? 1 : 0);
}

const Lever kLevers[] = {
    {"flush", "flush between draws", SetFlushBetweenDraws, true},
    {"depth_ahead", "depth picture drawn ahead", SetDrawAhead, true},
    // Last: a heap once trimmed every frame goes on so for a while.
    {"heap", "heap settings", SetHeapSettings, false},
};

std::int64_t MinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Time, main-thread CPU and page faults of a block of frames.
struct BlockCost {
  double seconds = 0;
  double mainCpuSeconds = 0;
  double pageFaults = 0;
  double frames = 0;
};

// The first frame after a switch settles what the other way left (a heap trimmed to grow again)
// and is not counted.
void RenderBlock(int frames, BlockCost& cost) {
  RenderFrame();
  const double wallStart = ThreadSeconds(CLOCK_MONOTONIC);
  const double cpuStart = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
  const std::int64_t faultsStart = MinorPageFaults();
  for (int frame = 0; frame < frames; ++frame) RenderFrame();
  cost.seconds += ThreadSeconds(CLOCK_MONOTONIC) - wallStart;
  cost.mainCpuSeconds += ThreadSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  cost.pageFaults += static_cast<double>(MinorPageFaults() - faultsStart);
  cost.frames += frames;
}

// The lever off and on in alternating blocks of frames within one run, the order swapped every
// round, so that the machine's other load and its changes weigh on both alike. An iteration is
// one round; a lever that does not alternate runs one iteration, on then off. Leaves the lever
// on, as the program runs.
void CompareLever(benchmark::State& state, FrameHarness& harness, DancerSet& set,
                  const Lever& lever) {
  constexpr int kBlockFrames = 5;
  harness.Swap(set);
  Application& application = harness.application();
  for (int frame = 0; frame < kFramesToTrack && application.trackingState != SkeletonTracked;
       ++frame) {
    RenderFrame();
  }
  for (int frame = 0; frame < kWarmFrames; ++frame) RenderFrame();
  BlockCost off;
  BlockCost on;
  bool offFirst = true;
  for (auto _ : state) {
    if (!lever.alternates) {
      constexpr int kOneWayFrames = 60;
      RenderBlock(kOneWayFrames, on);
      lever.set(application, false);
      RenderBlock(kOneWayFrames, off);
      continue;
    }
    for (const bool leverOn : {!offFirst, offFirst}) {
      lever.set(application, leverOn);
      RenderBlock(kBlockFrames, leverOn ? on : off);
    }
    offFirst = !offFirst;
  }
  lever.set(application, true);
  harness.Swap(set);
  state.counters["speedup"] = off.seconds / on.seconds;
  state.counters["cpu_ratio"] = off.mainCpuSeconds / on.mainCpuSeconds;
  state.counters["ms_off"] = off.seconds * 1e3 / off.frames;
  state.counters["ms_on"] = on.seconds * 1e3 / on.frames;
  state.counters["faults_off"] = off.pageFaults / off.frames;
  state.counters["faults_on"] = on.pageFaults / on.frames;
}

constexpr const char* kHeavyContent = "3x20k";
constexpr const char* kBundledContent = "bundled";

std::string LeverName(const Lever& lever, const std::string& content) {
  return std::string("BM_Lever/") + lever.name + "/" + content;
}

constexpr const char* kBundledName = "BM_RenderBundled";

// The three models and the background the configuration beside the executable names; false
// when they are not there.
bool LoadBundledContent(DancerSet& set) {
  AssetPaths paths;
  if (Failed(ResolveAssetPaths(paths))) return false;
  set.center = std::make_unique<BoneModel>();
  set.left = std::make_unique<BoneModel>();
  set.right = std::make_unique<BoneModel>();
  return Succeeded(LoadBoneModel(nullptr, View(paths.center), *set.center)) &&
         Succeeded(LoadBoneModel(nullptr, View(paths.left), *set.left)) &&
         Succeeded(LoadBoneModel(nullptr, View(paths.right), *set.right)) &&
         Succeeded(CreateTextureFromFile(nullptr, View(paths.back), set.background));
}

double Counter(const bench::Measurement& measurement, const std::string& name) {
  const auto found = measurement.counters.find(name);
  if (found == measurement.counters.end()) throw std::runtime_error("no counter " + name);
  return found->second;
}

std::string GlText(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? text : "?";
}

std::string Name(std::uint32_t size) { return "BM_RenderFrame/" + std::to_string(size); }

std::vector<Figure> FrameFigures(const bench::CapturingReporter& results) {
  const bench::Measurement& frame = results.Get(Name(kFrameSize));
  const double fps = Counter(frame, "fps");
  const double outside = Counter(frame, "main_cpu_ms") - Counter(frame, "cpu_ms_driver");
  const double ours = Counter(frame, "allocs_program") + Counter(frame, "allocs_sensor") +
                      Counter(frame, "allocs_window") + Counter(frame, "allocs_system");
  std::vector<Figure> figures;
  figures.push_back(
      {"OpenGL", GlText(GL_RENDERER) + ", " + GlText(GL_VERSION), "", bench::Verdict::Info});
  // Two cores of software rendering cannot carry this scene at a fixed rate: the figure is read
  // against what clearing and presenting alone reach on the same machine.
  const double ceiling = Counter(results.Get(kClearAndPresentName), "fps");
  figures.push_back({"frames a second, 3 x 20k-vertex dancers, 1920x1080", Fixed(fps, 1), "",
                     bench::Verdict::Info});
  figures.push_back({"  against clearing and presenting alone (" + Fixed(ceiling, 1) + " a second)",
                     Fixed(fps / ceiling, 2) + "x", "", bench::Verdict::Info});
  figures.push_back({"main-thread CPU a frame (all)",
                     Fixed(Counter(frame, "main_cpu_ms"), 2) + " ms", "", bench::Verdict::Info});
  figures.push_back(
      {"  of it outside the GPU driver", Fixed(outside, 2) + " ms", "", bench::Verdict::Info});
  figures.push_back({"    program / sensor / window / system",
                     Fixed(Counter(frame, "cpu_ms_program"), 2) + " / " +
                         Fixed(Counter(frame, "cpu_ms_sensor"), 2) + " / " +
                         Fixed(Counter(frame, "cpu_ms_window"), 2) + " / " +
                         Fixed(Counter(frame, "cpu_ms_system"), 2) + " ms",
                     "", bench::Verdict::Info});
  figures.push_back({"process CPU a frame (driver threads too)",
                     Fixed(Counter(frame, "process_cpu_ms"), 2) + " ms", "", bench::Verdict::Info});
  figures.push_back({"allocations a frame outside the driver", Fixed(ours, 2), "0",
                     ours == 0 ? bench::Verdict::Met : bench::Verdict::Missed});
  figures.push_back({"allocations a frame in the driver", Fixed(Counter(frame, "allocs_driver"), 2),
                     "", bench::Verdict::Info});

  if (results.Has(kBundledName)) {
    const bench::Measurement& bundled = results.Get(kBundledName);
    figures.push_back({"frames a second, bundled content, 1920x1080",
                       Fixed(Counter(bundled, "fps"), 1), "", bench::Verdict::Info});
  }

  for (const Lever& lever : kLevers) {
    for (const char* content : {kHeavyContent, kBundledContent}) {
      if (!results.Has(LeverName(lever, content))) continue;
      const bench::Measurement& run = results.Get(LeverName(lever, content));
      figures.push_back({std::string("speed-up, ") + lever.label + ", " + content +
                             ": frame time off / on (off, on)",
                         Fixed(Counter(run, "speedup"), 2) + "x (" +
                             Fixed(Counter(run, "ms_off"), 1) + ", " +
                             Fixed(Counter(run, "ms_on"), 1) + " ms)",
                         "", bench::Verdict::Info});
      figures.push_back({"  main-thread CPU off / on; page faults a frame off, on",
                         Fixed(Counter(run, "cpu_ratio"), 2) + "x; " +
                             Fixed(Counter(run, "faults_off"), 0) + ", " +
                             Fixed(Counter(run, "faults_on"), 0),
                         "", bench::Verdict::Info});
    }
  }

  double frameMs[3];
  double cpuMs[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const bench::Measurement& run = results.Get(Name(kGrowthSizes[i]));
    frameMs[i] = run.realSecondsPerIteration * 1e3;
    cpuMs[i] = Counter(run, "main_cpu_ms");
    figures.push_back(
        {"frame time / main-thread CPU, 3 x " + std::to_string(kGrowthSizes[i]) + " vertices",
         Fixed(frameMs[i], 2) + " / " + Fixed(cpuMs[i], 2) + " ms", "", bench::Verdict::Info});
  }
  // The main thread's work is the frame's serial part: vertex shading and triangle setup in the
  // driver. The wall time also holds the picture-sized passes of the rasteriser threads, which
  // hide part of the vertex work at small sizes, so it grows slower than linearly there.
  const double cpuRatio = bench::SlopeRatio(kGrowthSizes[0], cpuMs[0], kGrowthSizes[1], cpuMs[1],
                                            kGrowthSizes[2], cpuMs[2]);
  figures.push_back({"frame CPU growth: cost a vertex 10k-65k / 1k-10k", Fixed(cpuRatio, 2),
                     "linear (0.67-1.5)", bench::LinearWithin(cpuRatio)});
  const double wallRatio = bench::SlopeRatio(kGrowthSizes[0], frameMs[0], kGrowthSizes[1],
                                             frameMs[1], kGrowthSizes[2], frameMs[2]);
  figures.push_back({"frame time growth: cost a vertex 10k-65k / 1k-10k", Fixed(wallRatio, 2),
                     "<= 1.5 (not worse than linear)", bench::AtMost(wallRatio, 1.5)});
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();  // as the program does at start-up
  const replay::ReplayInstallation sensor(kFreeRunSensor);
  if (OpenSensorSession() != 0) {
    std::fprintf(stderr, "the replay sensor did not open\n");
    return 1;
  }
  int status = 0;
  {
    const bench::ScratchFolder folder;
    FrameHarness harness;
    std::map<std::uint32_t, DancerSet> sets;
    std::vector<std::uint32_t> sizes(std::begin(kGrowthSizes), std::end(kGrowthSizes));
    sizes.insert(sizes.begin(), kFrameSize);
    for (const std::uint32_t size : sizes) {
      const std::filesystem::path path = bench::WriteCharacter(
          folder.path(), "Dancer" + std::to_string(size) + ".vks", size, bench::FacesFor(size));
      DancerSet& set = sets[size];
      set.center = LoadDancer(path);
      set.left = LoadDancer(path);
      set.right = LoadDancer(path);
      benchmark::RegisterBenchmark(
          Name(size).c_str(),
          [&harness, &set](benchmark::State& state) { RenderFrames(state, harness, set); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(
        kClearAndPresentName,
        [&harness](benchmark::State& state) { ClearAndPresent(state, harness); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // The bundled content, as the program finds it beside its executable.
    DancerSet bundled;
    const bool haveBundled = LoadBundledContent(bundled);
    if (haveBundled) {
      benchmark::RegisterBenchmark(
          kBundledName,
          [&harness, &bundled](benchmark::State& state) { RenderFrames(state, harness, bundled); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    for (const Lever& lever : kLevers) {
      DancerSet& heavy = sets[kFrameSize];
      DancerSet* contents[] = {&heavy, haveBundled ? &bundled : nullptr};
      const char* names[] = {kHeavyContent, kBundledContent};
      for (std::size_t i = 0; i < std::size(contents); ++i) {
        DancerSet* content = contents[i];
        if (content == nullptr) continue;
        benchmark::internal::Benchmark* comparison = benchmark::RegisterBenchmark(
            LeverName(lever, names[i]).c_str(),
            [&harness, content, &lever](benchmark::State& state) {
              CompareLever(state, harness, *content, lever);
            });
        comparison->UseRealTime()->Unit(benchmark::kMillisecond);
        if (!lever.alternates) comparison->Iterations(1);
      }
    }
    bench::CapturingReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    try {
      bench::ReportFigures(FrameFigures(reporter));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "no figures: %s\n", error.what());
      status = 1;
    }
  }
  CloseSensorSession();
  return status;
}
