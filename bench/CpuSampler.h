#pragma once
// Samples where one thread spends its CPU time: a timer on the thread's own CPU clock interrupts
// it every period of CPU time used, and the interrupted code address is put down to its owner.
// A sample in a system library (memcpy, malloc, the C++ runtime) goes to the first caller up the
// stack that is not one, so copies the driver makes count as the driver's.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "bench/CodeRegions.h"

namespace bench {

class CpuSampler {
 public:
  // Samples the calling thread every periodMicroseconds of its CPU time while running.
  explicit CpuSampler(long periodMicroseconds);
  ~CpuSampler();
  CpuSampler(const CpuSampler&) = delete;
  CpuSampler& operator=(const CpuSampler&) = delete;

  // Maps the code loaded now and starts sampling; the counts start from zero.
  void Start();
  void Stop();
  // Samples by owner; a system sample whose callers could not be told stays with the system.
  OwnerCounts Counts() const;
  double SecondsPerSample() const { return static_cast<double>(periodMicroseconds_) * 1e-6; }

 private:
  static void OnSample(int signal, siginfo_t* info, void* context);
  void Record(std::uintptr_t address);

  long periodMicroseconds_;
  CodeRegions regions_;
  timer_t timer_{};
  bool timerMade_ = false;
  std::array<std::atomic<std::uint64_t>, kCodeOwnerCount> counts_{};
};

}  // namespace bench
