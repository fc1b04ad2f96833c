#include "bench/ProgramProbe.h"

#include <SDL.h>
#include <XnOpenNI.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "body/Joints.h"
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
  bool watchPoses = false;
  std::int64_t giveUpNanoseconds = 0;
  std::int64_t trackedSince = 0;  // the first present that showed a tracked user
  bool pendingTracked = false;
  bool pendingNewPose = false;
  bool hadPose = false;
  std::array<XnVector3D, body::kJointCount> lastPose{};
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

// The joint positions of the first tracked user, as the program reads them after this wait.
bool ReadTrackedPose(std::array<XnVector3D, body::kJointCount>& pose) {
  const XnNodeHandle user = GetSensorSession().userGenerator;
  if (user == nullptr) return false;
  XnUserID users[8];
  XnUInt16 count = 8;
  if (xnGetUsers(user, users, &count) != XN_STATUS_OK) return false;
  for (XnUInt16 i = 0; i < count; ++i) {
    if (!xnIsSkeletonTracking(user, users[i])) continue;
    for (int j = 0; j < body::kJointCount; ++j) {
      XnSkeletonJointPosition joint{};
      const auto which = static_cast<XnSkeletonJoint>(body::kJoints[static_cast<std::size_t>(j)].openNiJoint);
      if (xnGetSkeletonJointPosition(user, users[i], which, &joint) != XN_STATUS_OK) return false;
      pose[static_cast<std::size_t>(j)] = joint.position;
    }
    return true;
  }
  return false;
}

bool SamePose(const std::array<XnVector3D, body::kJointCount>& a,
              const std::array<XnVector3D, body::kJointCount>& b) {
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (a[j].X != b[j].X || a[j].Y != b[j].Y || a[j].Z != b[j].Z) return false;
  }
  return true;
}

void NotePose() {
  std::array<XnVector3D, body::kJointCount> pose{};
  probe.pendingTracked = ReadTrackedPose(pose);
  probe.pendingNewPose = probe.pendingTracked && (!probe.hadPose || !SamePose(pose, probe.lastPose));
  if (probe.pendingTracked) probe.lastPose = pose;
  probe.hadPose = probe.pendingTracked;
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
  if (probe.watchPoses) NotePose();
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

// As the end of the user session would: the program closes itself.
void RequestQuit() {
  if (probe.quitRequested) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  probe.quitRequested = true;
  probe.arrivals->resize(std::min(probe.arrivalCount.load(), probe.arrivals->size()));
  probe.mode = ProbeMode::Off;
}

// When the warm seconds start: the first present, or with poses watched the first that shows
// a tracked user; 0 while there is none yet.
std::int64_t RecordingOrigin(std::int64_t now) {
  if (probe.firstPresent == 0) probe.firstPresent = now;
  if (!probe.watchPoses) return probe.firstPresent;
  if (probe.trackedSince == 0 && probe.framePending && probe.pendingTracked) probe.trackedSince = now;
  if (probe.trackedSince == 0 && now - probe.firstPresent > probe.giveUpNanoseconds) RequestQuit();
  return probe.trackedSince;
}

void NotePresent() {
  const std::int64_t now = MonotonicNanoseconds();
  if (probe.mode == ProbeMode::FirstPresent) WriteAndLeave(now - probe.launchNanoseconds);
  if (probe.mode != ProbeMode::Pacing) return;
  const std::int64_t origin = RecordingOrigin(now);
  if (origin == 0) {
    probe.framePending = false;
    return;
  }
  const std::int64_t since = now - origin;
  const bool recording =
      since >= probe.warmNanoseconds && since < probe.warmNanoseconds + probe.recordNanoseconds;
  if (recording && probe.framePending && probe.presents->size() < probe.presents->capacity()) {
    probe.presents->push_back({probe.pendingFrame, probe.pendingUpdatedAt, now, probe.pendingDrewAhead,
                               probe.pendingTracked, probe.pendingNewPose});
  }
  probe.framePending = false;
  if (since >= probe.warmNanoseconds + probe.recordNanoseconds) RequestQuit();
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

void ProbePoses(double warmSeconds, double seconds, double giveUpSeconds,
                std::vector<PresentedFrame>& presents, std::vector<std::int64_t>& arrivals) {
  ProbePacing(warmSeconds, seconds, presents, arrivals);
  probe.watchPoses = true;
  probe.giveUpNanoseconds = static_cast<std::int64_t>(giveUpSeconds * 1e9);
}

double SecondsUntilTracked() {
  if (probe.trackedSince == 0) return -1;
  return static_cast<double>(probe.trackedSince - probe.firstPresent) * 1e-9;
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
