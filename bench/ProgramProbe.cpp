#include "bench/ProgramProbe.h"

#include <SDL.h>
#include <XnOpenNI.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tracking/SensorSession.h"

namespace bench {

namespace {

enum class ProbeMode { Off, FirstPresent, Pacing };

struct ProbeState {
  ProbeMode mode = ProbeMode::Off;
  std::int64_t launchNanoseconds = 0;
  int resultDescriptor = -1;
  std::int64_t warmNanoseconds = 0;
  std::int64_t recordNanoseconds = 0;
  std::int64_t firstPresent = 0;
  bool quitRequested = false;
  std::vector<PresentedFrame>* presents = nullptr;
  std::vector<std::int64_t>* arrivals = nullptr;
  std::atomic<std::size_t> arrivalCount{0};
  bool listening = false;
  XnCallbackHandle listener = nullptr;
  bool framePending = false;
  std::uint32_t pendingFrame = 0;
  std::int64_t pendingUpdatedAt = 0;
  int pendingDrewAhead = -1;
  int alternationBlock = 0;  // sensor waits a block; 0: no alternation
  int waits = 0;
};

constexpr const char* kDrawAheadProperty = "Sorvelin.DrawAhead";
// Frames after a switch that still show the other way: the one drawn before it and the next.
constexpr int kSwitchFrames = 2;

ProbeState probe;

template <typename Function>
Function* NextDefinition(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "no %s to pass calls on to\n", name);
    std::_Exit(3);
  }
  return reinterpret_cast<Function*>(found);
}

// Runs on the replay module's clock thread, once for each new sensor frame.
void XN_CALLBACK_TYPE OnNewSensorFrame(XnNodeHandle, void*) {
  if (probe.mode != ProbeMode::Pacing || probe.arrivals == nullptr) return;
  const std::size_t index = probe.arrivalCount.fetch_add(1);
  if (index < probe.arrivals->size()) (*probe.arrivals)[index] = MonotonicNanoseconds();
}

void NoteSensorWait() {
  const XnNodeHandle depth = GetSensorSession().depthGenerator;
  if (depth == nullptr) return;
  if (!probe.listening) {
    probe.listening = xnRegisterToNewDataAvailable(depth, OnNewSensorFrame, nullptr,
                                                   &probe.listener) == XN_STATUS_OK;
  }
  probe.pendingFrame = xnGetFrameID(depth);
  probe.pendingUpdatedAt = MonotonicNanoseconds();
  probe.framePending = true;
  probe.pendingDrewAhead = -1;
  if (probe.alternationBlock <= 0) return;
  // The first block draws on the program's thread.
  if (probe.waits == 0) xnSetIntProperty(depth, kDrawAheadProperty, 0);
  const int block = probe.waits / probe.alternationBlock;
  const int inBlock = probe.waits % probe.alternationBlock;
  const bool ahead = block % 2 == 1;
  // The last frame of a block also carries the switch, which waits for the worker.
  const bool counted = inBlock >= kSwitchFrames && inBlock < probe.alternationBlock - 1;
  if (counted) probe.pendingDrewAhead = ahead ? 1 : 0;
  ++probe.waits;
  // The switch comes after this frame's update, for the frames of the next block.
  if ((probe.waits % probe.alternationBlock) == 0) {
    xnSetIntProperty(depth, kDrawAheadProperty, ahead ? 0 : 1);
  }
}

void WriteAndLeave(std::int64_t nanoseconds) {
  const std::string text = std::to_string(nanoseconds) + "\n";
  if (write(probe.resultDescriptor, text.data(), text.size()) < 0) std::_Exit(4);
  std::_Exit(0);
}

void NotePresent() {
  const std::int64_t now = MonotonicNanoseconds();
  if (probe.mode == ProbeMode::FirstPresent) WriteAndLeave(now - probe.launchNanoseconds);
  if (probe.mode != ProbeMode::Pacing) return;
  if (probe.firstPresent == 0) probe.firstPresent = now;
  const std::int64_t since = now - probe.firstPresent;
  const bool recording =
      since >= probe.warmNanoseconds && since < probe.warmNanoseconds + probe.recordNanoseconds;
  if (recording && probe.framePending && probe.presents->size() < probe.presents->capacity()) {
    probe.presents->push_back(
        {probe.pendingFrame, probe.pendingUpdatedAt, now, probe.pendingDrewAhead});
  }
  probe.framePending = false;
  if (since >= probe.warmNanoseconds + probe.recordNanoseconds && !probe.quitRequested) {
    // As the end of the user session would: the program closes itself.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    probe.quitRequested = true;
    probe.arrivals->resize(std::min(probe.arrivalCount.load(), probe.arrivals->size()));
    probe.mode = ProbeMode::Off;
  }
}

}  // namespace

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ProbeFirstPresent(std::int64_t launchNanoseconds, int resultDescriptor) {
  probe.launchNanoseconds = launchNanoseconds;
  probe.resultDescriptor = resultDescriptor;
  probe.mode = ProbeMode::FirstPresent;
}

void ProbePacing(double warmSeconds, double seconds, std::vector<PresentedFrame>& presents,
                 std::vector<std::int64_t>& arrivals) {
  probe.warmNanoseconds = static_cast<std::int64_t>(warmSeconds * 1e9);
  probe.recordNanoseconds = static_cast<std::int64_t>(seconds * 1e9);
  probe.presents = &presents;
  probe.arrivals = &arrivals;
  probe.mode = ProbeMode::Pacing;
}

void AlternateDrawingAhead(int blockFrames) { probe.alternationBlock = blockFrames; }

}  // namespace bench

// The stand-ins. The program's own code, linked into this executable, calls these; they pass
// each call on to the library that would otherwise have taken it.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  static auto* const swap = bench::NextDefinition<void(SDL_Window*)>("SDL_GL_SwapWindow");
  swap(window);
  bench::NotePresent();
}

extern "C" XnStatus xnWaitAndUpdateAll(XnContext* context) {
  static auto* const wait = bench::NextDefinition<XnStatus(XnContext*)>("xnWaitAndUpdateAll");
  const XnStatus status = wait(context);
  if (bench::probe.mode == bench::ProbeMode::Pacing) bench::NoteSensorWait();
  return status;
}
