#include "bench/CpuSampler.h"

#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {

namespace {

// The sampler the signal reaches; one samples at a time.
std::atomic<CpuSampler*> activeSampler{nullptr};

constexpr int kMaxFrames = 24;

}  // namespace

CpuSampler::CpuSampler(long periodMicroseconds) : periodMicroseconds_(periodMicroseconds) {}

CpuSampler::~CpuSampler() { Stop(); }

void CpuSampler::Start() {
  Stop();
  regions_.Take();
  for (auto& count : counts_) count = 0;
  // The first backtrace loads the unwinder; that must not happen inside the handler.
  void* warm[4];
  backtrace(warm, 4);

  struct sigaction action {};
  action.sa_sigaction = &CpuSampler::OnSample;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPROF, &action, nullptr) != 0) throw std::runtime_error("no SIGPROF handler");
  activeSampler = this;

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which this glibc does not name
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) != 0) {
    throw std::runtime_error("no CPU-time timer");
  }
  timerMade_ = true;
  itimerspec period{};
  period.it_interval.tv_nsec = periodMicroseconds_ * 1000;
  period.it_value = period.it_interval;
  timer_settime(timer_, 0, &period, nullptr);
}

void CpuSampler::Stop() {
  if (!timerMade_) return;
  timer_delete(timer_);
  timerMade_ = false;
  activeSampler = nullptr;
}

OwnerCounts CpuSampler::Counts() const {
  OwnerCounts counts;
  for (std::size_t i = 0; i < kCodeOwnerCount; ++i) counts.counts[i] = counts_[i].load();
  return counts;
}

void CpuSampler::OnSample(int, siginfo_t*, void* context) {
  CpuSampler* sampler = activeSampler.load();
  if (sampler == nullptr) return;
  const auto* machine = static_cast<const ucontext_t*>(context);
  sampler->Record(static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]));
}

void CpuSampler::Record(std::uintptr_t address) {
  CodeOwner owner = regions_.OwnerOf(address);
  if (owner == CodeOwner::System) {
    // Up the stack from the interrupted frame to the first caller outside the system libraries.
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    int interrupted = 0;
    while (interrupted < count &&
           reinterpret_cast<std::uintptr_t>(frames[interrupted]) != address) {
      ++interrupted;
    }
    for (int i = interrupted + 1; i < count; ++i) {
      // A return address; the call that made it lies just before.
      const CodeOwner caller = regions_.OwnerOf(reinterpret_cast<std::uintptr_t>(frames[i]) - 1);
      if (caller != CodeOwner::System) {
        owner = caller;
        break;
      }
    }
  }
  ++counts_[static_cast<std::size_t>(owner)];
}

}  // namespace bench
