#pragma once
// What the replay sensor sees, shared by its depth generator and its user generator: the motion
// and the users' script, the output mode and mirroring, the frame clock, the bodies of the
// current frame and the depth and label pictures drawn from them. Frames advance only when a
// generator updates, on the caller's thread; the clock thread only announces new frames.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "replay/BodyMapping.h"
#include "replay/BuiltinDance.h"
#include "replay/CallLog.h"
#include "replay/DepthRenderer.h"
#include "replay/FrameClock.h"
#include "replay/SceneClock.h"
#include "replay/Settings.h"
#include "replay/Skeleton.h"
#include "replay/UserFlow.h"

namespace replay {

class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // Runs on the clock's thread.
  virtual void OnNewFrame() = 0;
};

struct OutputMode {
  int width = 640;
  int height = 480;
  int framesPerSecond = 30;
};

// What made a scene fail to load.
enum class SceneError { None, LogFile, MotionFile };

class ReplayScene {
 public:
  // Loads the motion and opens the call log the settings name; fails with a message.
  static std::shared_ptr<ReplayScene> Create(const ReplaySettings& settings, std::string& error,
                                             SceneError& failure);
  ~ReplayScene();
  ReplayScene(const ReplayScene&) = delete;
  ReplayScene& operator=(const ReplayScene&) = delete;

  const ReplaySettings& Settings() const { return settings_; }
  void Log(const std::string& line) { log_.Write(line); }

  void SetMode(const OutputMode& mode);
  const OutputMode& Mode() const { return mode_; }
  void SetMirror(bool mirror);
  bool IsMirrored() const { return mirror_; }

  // Generators that run; the clock counts frames while at least one does.
  void StartGenerator();
  void StopGenerator();
  void AddListener(FrameListener* listener);
  void RemoveListener(FrameListener* listener);

  // Whether a generator that shows frame shownFrame has a newer one to take.
  bool HasNewFrame(std::uint64_t shownFrame) const;
  // Moves the scene on (unless another generator already did since shownFrame) and returns
  // the frame the caller shows now.
  std::uint64_t Update(std::uint64_t shownFrame);

  const SceneClock& Now() const { return now_; }
  std::uint64_t TimestampMicroseconds() const;

  // The scripted users are in view in the current frame.
  bool UsersVisible() const { return usersVisible_; }
  // A user's body in the output frame (mirrored when mirroring is on).
  const BodyPose& Body(std::uint32_t user) const;
  const std::vector<std::uint16_t>& Depth() const { return renderer_.Depth(); }
  const std::vector<std::uint16_t>& Labels() const { return renderer_.Labels(); }

 private:
  explicit ReplayScene(const ReplaySettings& settings);
  SceneError Load(std::string& error);
  void Advance(std::uint64_t frame);
  void PoseBodies();
  void Redraw();
  void AnnounceFrame();

  ReplaySettings settings_;
  CallLog log_;
  OutputMode mode_;
  bool mirror_ = false;
  std::unique_ptr<MotionClip> clip_;
  BuiltinDance bystanderMotion_;
  BodyMapper mainMapper_;
  BodyMapper bystanderMapper_;
  SkeletonPose mainPose_;
  SkeletonPose bystanderPose_;
  BodyPose mainBody_;       // mirroring off
  BodyPose bystanderBody_;  // mirroring off
  BodyPose outputBodies_[2];
  bool usersVisible_ = false;
  SceneClock now_;
  DepthRenderer renderer_;
  int runningGenerators_ = 0;
  std::mutex listenersMutex_;
  std::vector<FrameListener*> listeners_;
  FrameClock clock_;  // last, so it stops before anything it reaches goes
};

}  // namespace replay
