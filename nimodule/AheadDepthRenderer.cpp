#include "nimodule/AheadDepthRenderer.h"

#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace nimodule {
namespace {

constexpr int kWorkerNiceness = 19;

bool SamePositions(const BodyPose& a, const BodyPose& b) {
  for (int i = 0; i < body::kJointCount; ++i) {
    if (a.joints[i].position != b.joints[i].position) return false;
  }
  return true;
}

}  // namespace

AheadDepthRenderer::AheadDepthRenderer()
    : worker_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

AheadDepthRenderer::~AheadDepthRenderer() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

void AheadDepthRenderer::SetResolution(int width, int height) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitUntilWorkerIsFree(lock);
  state_ = State::Idle;
  shown_.SetResolution(width, height);
  ahead_.SetResolution(width, height);
}

void AheadDepthRenderer::SetDrawAhead(bool on) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitUntilWorkerIsFree(lock);
  state_ = State::Idle;
  drawAhead_ = on;
}

// The picture depends only on the joints' positions and the labels.
bool AheadDepthRenderer::JobDraws(const LabeledBody* bodies, int bodyCount) const {
  if (state_ == State::Idle || bodyCount != job_.bodyCount) return false;
  for (int i = 0; i < bodyCount; ++i) {
    if (bodies[i].label != job_.labels[i] || !SamePositions(*bodies[i].pose, job_.poses[i])) {
      return false;
    }
  }
  return true;
}

void AheadDepthRenderer::Render(const LabeledBody* bodies, int bodyCount) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Drawn && JobDraws(bodies, bodyCount)) {
      std::swap(shown_, ahead_);
      state_ = State::Idle;
      ++framesTakenAhead_;
      return;
    }
    // Drawing here is sooner than waiting for a worker that has not started or finished.
    if (state_ == State::Requested) state_ = State::Idle;
  }
  // A job still being drawn draws into the other picture.
  shown_.Render(bodies, bodyCount);
}

void AheadDepthRenderer::RenderAhead(const LabeledBody* bodies, int bodyCount) {
  if (!drawAhead_ || bodyCount < 0 || bodyCount > kMaxBodies) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Still on an older picture: this frame is drawn when it comes.
    if (state_ == State::Drawing) return;
    for (int i = 0; i < bodyCount; ++i) {
      job_.poses[i] = *bodies[i].pose;
      job_.labels[i] = bodies[i].label;
    }
    job_.bodyCount = bodyCount;
    state_ = State::Requested;
  }
  wake_.notify_one();
}

void AheadDepthRenderer::WaitForDrawingAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return state_ == State::Idle || state_ == State::Drawn; });
}

void AheadDepthRenderer::WaitUntilWorkerIsFree(std::unique_lock<std::mutex>& lock) {
  done_.wait(lock, [this] { return state_ != State::Drawing; });
}

void AheadDepthRenderer::Run(std::stop_token stop) {
#if defined(__linux__)
  // The worker uses time the caller's threads leave idle; the caller never waits for it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
#endif
  std::unique_lock<std::mutex> lock(mutex_);
  while (wake_.wait(lock, stop, [this] { return state_ == State::Requested; })) {
    state_ = State::Drawing;
    LabeledBody bodies[kMaxBodies];
    for (int i = 0; i < job_.bodyCount; ++i) bodies[i] = {&job_.poses[i], job_.labels[i]};
    const int bodyCount = job_.bodyCount;
    // Nothing else touches the job or this picture until the state says drawn.
    lock.unlock();
    ahead_.Render(bodies, bodyCount);
    lock.lock();
    state_ = State::Drawn;
    done_.notify_all();
  }
}

}  // namespace nimodule
