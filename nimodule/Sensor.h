#pragma once
// What a module's depth generator and user generator share: the output mode and mirroring, the
// frame clock, the bodies of the current frame from the module's body source, the depth and
// label pictures drawn from them, and the call log. Frames advance only when a generator
// updates, on the caller's thread; the clock thread only announces new frames. With a source
// that can pose any moment, each advance also starts drawing the next frame's picture on a
// worker, which the next advance takes when it has finished it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nimodule/AheadDepthRenderer.h"
#include "nimodule/BodySource.h"
#include "nimodule/CallLog.h"
#include "nimodule/DepthRenderer.h"
#include "nimodule/FrameClock.h"
#include "nimodule/SceneClock.h"

namespace nimodule {

class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // Runs on the thread that announced the frame.
  virtual void OnNewFrame() = 0;
};

struct OutputMode {
  int width = 640;
  int height = 480;
  int framesPerSecond = 30;
};

// RealTime: the sensor's own clock announces frames at the mode's rate. FreeRun: every update
// takes a new frame. Announced: the module announces frames itself (AnnounceFrame), for example
// when a camera delivers one.
enum class Pacing { RealTime, FreeRun, Announced };

class Sensor {
 public:
  Sensor(Pacing pacing, std::unique_ptr<CallLog> log, std::unique_ptr<BodySource> source);
  ~Sensor();
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;

  void Log(const std::string& line) { log_->Write(line); }
  // The module's own source, for the module's other nodes (its user flow, say).
  BodySource& Source() { return *source_; }

  void SetMode(const OutputMode& mode);
  const OutputMode& Mode() const { return mode_; }
  void SetMirror(bool mirror);
  bool IsMirrored() const { return mirror_; }

  // Generators that run; the clock counts frames while at least one does.
  void StartGenerator();
  void StopGenerator();
  void AddListener(FrameListener* listener);
  void RemoveListener(FrameListener* listener);
  // A new frame is there to take (Announced pacing); any thread.
  void AnnounceFrame();

  // Whether a generator that shows frame shownFrame has a newer one to take.
  bool HasNewFrame(std::uint64_t shownFrame) const;
  // Moves the sensor on (unless another generator already did since shownFrame) and returns
  // the frame the caller shows now.
  std::uint64_t Update(std::uint64_t shownFrame);

  const SceneClock& Now() const { return now_; }
  std::uint64_t TimestampMicroseconds() const;

  // A user's body in the output frame (mirrored when mirroring is on); a user the source does
  // not know stands in the rest pose.
  const BodyPose& Body(std::uint32_t user) const;
  const std::vector<std::uint16_t>& Depth() const { return renderer_.Depth(); }
  const std::vector<std::uint16_t>& Labels() const { return renderer_.Labels(); }
  // Drawing the next frame ahead is on unless switched off; the pictures are the same either way.
  void SetDrawAhead(bool on) { renderer_.SetDrawAhead(on); }
  bool DrawsAhead() const { return renderer_.DrawsAhead(); }

 private:
  // The clock at a later frame, as advancing to it sets it.
  SceneClock ClockAt(std::uint64_t frame) const;
  void Advance(std::uint64_t frame);
  void MirrorBodies();
  void Redraw();
  void DrawNextFrameAhead();
  void NotifyListeners();
  std::uint64_t LatestFrame() const;

  Pacing pacing_;
  std::unique_ptr<CallLog> log_;
  std::unique_ptr<BodySource> source_;
  OutputMode mode_;
  bool mirror_ = false;
  FrameBodies sourceBodies_;  // mirroring off
  FrameBodies outputBodies_;
  FrameBodies nextBodies_;  // one frame on, for the picture drawn ahead
  BodyPose restPose_;
  SceneClock now_;
  AheadDepthRenderer renderer_;
  int runningGenerators_ = 0;
  std::atomic<std::uint64_t> announced_{0};
  std::mutex listenersMutex_;
  std::vector<FrameListener*> listeners_;
  FrameClock clock_;  // last, so it stops before anything it reaches goes
};

}  // namespace nimodule
