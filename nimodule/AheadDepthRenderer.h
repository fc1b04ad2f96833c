#pragma once
// A depth renderer that can draw the frame to come on a worker thread while its caller goes on.
// Render always gives exactly the picture DepthRenderer gives for the same bodies: when they are
// the bodies last handed to RenderAhead and the worker has finished them, it takes the worker's
// picture; otherwise it draws them itself, as DepthRenderer does, and never waits for the
// worker. The worker runs at the lowest priority, in time the caller's threads leave idle.
// All calls come from one thread; the worker touches only a picture of its own.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "nimodule/BodySource.h"
#include "nimodule/DepthRenderer.h"

namespace nimodule {

class AheadDepthRenderer {
 public:
  // Bodies a picture drawn ahead can hold; RenderAhead leaves more to Render.
  static constexpr int kMaxBodies = kMaxUsers;

  AheadDepthRenderer();
  ~AheadDepthRenderer();
  AheadDepthRenderer(const AheadDepthRenderer&) = delete;
  AheadDepthRenderer& operator=(const AheadDepthRenderer&) = delete;

  void SetResolution(int width, int height);
  int Width() const { return shown_.Width(); }
  int Height() const { return shown_.Height(); }

  // Redraws the frame with the given bodies (none for an empty room).
  void Render(const LabeledBody* bodies, int bodyCount);
  // Starts drawing these bodies on the worker, for a later Render with the same ones. Does
  // nothing while drawing ahead is off.
  void RenderAhead(const LabeledBody* bodies, int bodyCount);
  // On by default. Off, every Render draws on the caller's thread.
  void SetDrawAhead(bool on);
  bool DrawsAhead() const { return drawAhead_; }
  // Waits until the worker has finished what it was given (for tests that count on it).
  void WaitForDrawingAhead();
  // How many Render calls took a picture drawn ahead.
  std::uint64_t FramesTakenAhead() const { return framesTakenAhead_; }

  const std::vector<std::uint16_t>& Depth() const { return shown_.Depth(); }
  const std::vector<std::uint16_t>& Labels() const { return shown_.Labels(); }
  void Project(Vec3 point, double& column, double& row) const { shown_.Project(point, column, row); }

 private:
  enum class State { Idle, Requested, Drawing, Drawn };

  // The bodies of a picture drawn ahead, by value.
  struct Job {
    BodyPose poses[kMaxBodies];
    std::uint16_t labels[kMaxBodies] = {};
    int bodyCount = 0;
  };

  bool JobDraws(const LabeledBody* bodies, int bodyCount) const;
  void WaitUntilWorkerIsFree(std::unique_lock<std::mutex>& lock);
  void Run(std::stop_token stop);

  DepthRenderer shown_;
  DepthRenderer ahead_;  // the worker's while a job is requested or being drawn
  bool drawAhead_ = true;
  std::uint64_t framesTakenAhead_ = 0;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  State state_ = State::Idle;
  Job job_;
  std::jthread worker_;  // last: it stops before anything it reaches goes
};

}  // namespace nimodule
