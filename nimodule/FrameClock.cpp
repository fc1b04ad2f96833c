#include "nimodule/FrameClock.h"

#include <chrono>

namespace nimodule {

void FrameClock::Start(double framesPerSecond, std::uint64_t after) {
  // The old thread must have ended before latest_ is set, or it could still overwrite the new
  // count.
  Stop();
  latest_ = after;
  thread_ = std::jthread(
      [this, framesPerSecond, after](std::stop_token stop) { Run(stop, framesPerSecond, after); });
}

void FrameClock::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // Waits for a listener call in progress, so the listener itself must not call Stop.
  thread_.join();
  thread_ = std::jthread();
}

void FrameClock::Run(std::stop_token stop, double framesPerSecond, std::uint64_t after) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (std::uint64_t count = 1;; ++count) {
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(count) / framesPerSecond));
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate is never true, so only a stop request or the due time ends the wait.
      wake_.wait_until(lock, stop, due, [] { return false; });
    }
    if (stop.stop_requested()) return;
    // Stored first, so the listener already reads the new number.
    latest_ = after + count;
    listener_();
  }
}

}  // namespace nimodule
