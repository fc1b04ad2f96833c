// How the replay sensor paces a program: in real time xnWaitAndUpdateAll should return once per
// frame, 30 times a second (items_per_second near 30 and a mean interval near 33.3 ms); free-run
// shows what one frame costs (the depth picture and the skeleton), the ceiling of any pacing.
#include <XnOpenNI.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "replay/testing/ReplayInstallation.h"

namespace {

class Session {
 public:
  explicit Session(const std::string& settings) : installation_(settings) {
    ok_ = xnInit(&context_) == XN_STATUS_OK &&
          xnCreateDepthGenerator(context_, &depth_, nullptr, nullptr) == XN_STATUS_OK &&
          xnCreateUserGenerator(context_, &user_, nullptr, nullptr) == XN_STATUS_OK &&
          xnStartGeneratingAll(context_) == XN_STATUS_OK;
  }
  ~Session() {
    if (context_ != nullptr) xnForceShutdown(context_);
  }
  bool Ok() const { return ok_; }
  XnContext* Context() const { return context_; }

 private:
  replay::ReplayInstallation installation_;
  XnContext* context_ = nullptr;
  XnNodeHandle depth_ = nullptr;
  XnNodeHandle user_ = nullptr;
  bool ok_ = false;
};

void BM_RealTimeFrames(benchmark::State& state) {
  Session session("[sensor]\npacing = realtime\n[user]\nappear = 0s\n");
  if (!session.Ok()) {
    state.SkipWithError("the replay sensor did not open");
    return;
  }
  xnWaitAndUpdateAll(session.Context());  // settle on the clock's phase
  std::vector<double> intervals;
  auto last = std::chrono::steady_clock::now();
  for (auto _ : state) {
    xnWaitAndUpdateAll(session.Context());
    const auto now = std::chrono::steady_clock::now();
    intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  double sum = 0.0, worst = 0.0;
  for (double interval : intervals) {
    sum += interval;
    worst = std::max(worst, std::fabs(interval - 1000.0 / 30.0));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["mean_ms"] = sum / static_cast<double>(intervals.size());
  state.counters["worst_deviation_ms"] = worst;
}
BENCHMARK(BM_RealTimeFrames)->Iterations(90)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FreeRunFrames(benchmark::State& state) {
  Session session("[sensor]\npacing = freerun\n[user]\nappear = 0s\n");
  if (!session.Ok()) {
    state.SkipWithError("the replay sensor did not open");
    return;
  }
  for (auto _ : state) xnWaitAndUpdateAll(session.Context());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeRunFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
