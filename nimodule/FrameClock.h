#pragma once
// A thread that counts frames at a fixed rate, as a sensor delivers them, and tells a listener
// of each new frame. The listener runs on the clock's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace nimodule {

class FrameClock {
 public:
  using Listener = std::function<void()>;

  explicit FrameClock(Listener listener) : listener_(std::move(listener)) {}
  ~FrameClock() { Stop(); }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Counts on from frame `after`: frame after + 1 comes one period from now, and so on, due
  // times measured from the start so that the rate does not drift.
  void Start(double framesPerSecond, std::uint64_t after);
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

  // The newest frame counted so far.
  std::uint64_t LatestFrame() const { return latest_.load(); }

 private:
  void Run(std::stop_token stop, double framesPerSecond, std::uint64_t after);

  Listener listener_;
  std::atomic<std::uint64_t> latest_{0};
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace nimodule
