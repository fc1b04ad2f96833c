/*
 * Moves one shared frame forward for several generators and keeps the bodies and pictures in step
 * with it. A generator passes the frame number it shows to Update; the first to ask for a newer
 * frame runs Advance, which sets the time, poses the source's bodies, mirrors them and draws, and
 * the others then catch up without new work. A change of mode or mirroring redraws the current
 * bodies and leaves the time alone. The listener list has its own mutex because frames can be
 * announced from other threads.
 */
#include "nimodule/Sensor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nimodule {

Sensor::Sensor(Pacing pacing, std::unique_ptr<CallLog> log, std::unique_ptr<BodySource> source)
    : pacing_(pacing),
      log_(std::move(log)),
      source_(std::move(source)),
      clock_([this] { NotifyListeners(); }) {
  renderer_.SetResolution(mode_.width, mode_.height);
  Redraw();
}

Sensor::~Sensor() { clock_.Stop(); }

void Sensor::SetMode(const OutputMode& mode) {
  const bool rateChanged = mode.framesPerSecond != mode_.framesPerSecond;
  mode_ = mode;
  renderer_.SetResolution(mode.width, mode.height);
  Redraw();
  // The current frame number goes along with the new rate, so numbering carries on instead of
  // starting over.
  if (rateChanged && clock_.IsRunning()) clock_.Start(mode_.framesPerSecond, now_.frame);
}

void Sensor::SetMirror(bool mirror) {
  mirror_ = mirror;
  MirrorBodies();
  Redraw();
}

void Sensor::StartGenerator() {
  ++runningGenerators_;
  if (runningGenerators_ == 1 && pacing_ == Pacing::RealTime) {
    clock_.Start(mode_.framesPerSecond, now_.frame);
  }
}

void Sensor::StopGenerator() {
  // Held at zero, because a negative count would keep the next StartGenerator from reaching 1 and
  // starting the clock.
  runningGenerators_ = std::max(0, runningGenerators_ - 1);
  if (runningGenerators_ == 0) clock_.Stop();
}

void Sensor::AddListener(FrameListener* listener) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.push_back(listener);
}

void Sensor::RemoveListener(FrameListener* listener) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Sensor::AnnounceFrame() {
  // Counted before the listeners run, so one that asks HasNewFrame already gets true.
  ++announced_;
  NotifyListeners();
}

void Sensor::NotifyListeners() {
  // The lock stays held during the calls, so OnNewFrame must not add or remove listeners.
  std::lock_guard<std::mutex> lock(listenersMutex_);
  for (FrameListener* listener : listeners_) listener->OnNewFrame();
}

std::uint64_t Sensor::LatestFrame() const {
  return pacing_ == Pacing::Announced ? announced_.load() : clock_.LatestFrame();
}

bool Sensor::HasNewFrame(std::uint64_t shownFrame) const {
  if (shownFrame < now_.frame) return true;
  if (pacing_ == Pacing::FreeRun) return true;
  return shownFrame < LatestFrame();
}

std::uint64_t Sensor::Update(std::uint64_t shownFrame) {
  if (shownFrame < now_.frame) return now_.frame;
  // From frame 5, FreeRun goes to 6, while the other pacings jump to the latest frame, say 8, and
  // skip 6 and 7.
  const std::uint64_t target = pacing_ == Pacing::FreeRun ? now_.frame + 1 : LatestFrame();
  if (target > now_.frame) Advance(target);
  return now_.frame;
}

std::uint64_t Sensor::TimestampMicroseconds() const {
  return static_cast<std::uint64_t>(std::llround(now_.seconds * 1e6));
}

SceneClock Sensor::ClockAt(std::uint64_t frame) const {
  // Only the gap is timed at the present rate: from frame 30 at 1.0 s, frame 33 at 30 per second
  // falls at 1.1 s. An earlier frame would wrap the unsigned difference.
  return {frame, now_.seconds + static_cast<double>(frame - now_.frame) / mode_.framesPerSecond};
}

void Sensor::Advance(std::uint64_t frame) {
  now_ = ClockAt(frame);
  source_->Pose(now_, sourceBodies_);
  MirrorBodies();
  Redraw();
  DrawNextFrameAhead();
}

// The frame right after this one, as Advance will draw it when a client takes it next.
void Sensor::DrawNextFrameAhead() {
  if (!renderer_.DrawsAhead() || !source_->PosesAnyMoment()) return;
  source_->Pose(ClockAt(now_.frame + 1), nextBodies_);
  LabeledBody bodies[kMaxUsers];
  int count = 0;
  for (int i = 0; i < nextBodies_.count; ++i) {
    SourceUser& user = nextBodies_.users[i];
    if (!user.inView) continue;
    if (mirror_) user.body = Mirrored(user.body);
    bodies[count++] = {&user.body, static_cast<std::uint16_t>(user.id)};
  }
  renderer_.RenderAhead(bodies, count);
}

void Sensor::MirrorBodies() {
  // Starts from the unmirrored bodies each time, so repeated calls never mirror twice.
  outputBodies_ = sourceBodies_;
  if (!mirror_) return;
  for (int i = 0; i < outputBodies_.count; ++i) {
    outputBodies_.users[i].body = Mirrored(sourceBodies_.users[i].body);
  }
}

const BodyPose& Sensor::Body(std::uint32_t user) const {
  for (int i = 0; i < outputBodies_.count; ++i) {
    if (outputBodies_.users[i].id == user) return outputBodies_.users[i].body;
  }
  return restPose_;
}

// The one place the depth and label pictures are drawn: after each change of the bodies, the
// mode or mirroring.
void Sensor::Redraw() {
  LabeledBody bodies[kMaxUsers];
  int count = 0;
  for (int i = 0; i < outputBodies_.count; ++i) {
    const SourceUser& user = outputBodies_.users[i];
    if (user.inView) bodies[count++] = {&user.body, static_cast<std::uint16_t>(user.id)};
  }
  renderer_.Render(bodies, count);
}

}  // namespace nimodule
