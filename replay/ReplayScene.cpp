/*
 * Keeps one shared picture of the replayed scene and moves it on when a generator asks. Load
 * prepares the clip, both bodies and a first picture; after that, Update picks a target frame and
 * Advance samples the motion, maps the body, applies mirroring and redraws, in that order. The
 * clock thread only calls AnnounceFrame, which touches nothing but the listener list under its
 * mutex. The remaining state has no lock of its own here, so its callers must not overlap.
 */
#include "replay/ReplayScene.h"

#include <algorithm>
#include <cmath>

#include "replay/BvhClip.h"

namespace replay {
namespace {

constexpr double kBystanderSideMm = -900.0;  // to the sensor's left, beside the performer

}  // namespace

std::shared_ptr<ReplayScene> ReplayScene::Create(const ReplaySettings& settings,
                                                 std::string& error, SceneError& failure) {
  std::shared_ptr<ReplayScene> scene(new ReplayScene(settings));
  failure = scene->Load(error);
  if (failure != SceneError::None) return nullptr;
  return scene;
}

ReplayScene::ReplayScene(const ReplaySettings& settings)
    : settings_(settings), clock_([this] { AnnounceFrame(); }) {}

ReplayScene::~ReplayScene() { clock_.Stop(); }

SceneError ReplayScene::Load(std::string& error) {
  if (!settings_.logFile.empty() && !log_.Open(settings_.logFile)) {
    error = settings_.logFile + ": cannot open the log file";
    return SceneError::LogFile;
  }
  if (settings_.motionFile.empty()) {
    clip_ = std::make_unique<BuiltinDance>();
  } else {
    BvhMotion motion;
    if (!ReadBvhFile(settings_.motionFile, motion, error)) return SceneError::MotionFile;
    clip_ = std::make_unique<BvhClip>(std::move(motion));
  }
  const std::size_t joints = clip_->GetSkeleton().joints.size();
  mainPose_.localRotations.resize(joints);
  mainPose_.localTranslations.resize(joints);
  clip_->Sample(0.0, mainPose_);
  BodyPlacement placement;
  placement.heightMm = settings_.heightMm;
  placement.distanceMm = settings_.distanceMm;
  if (!mainMapper_.Init(clip_->GetSkeleton(), mainPose_, placement, error)) {
    if (!settings_.motionFile.empty()) error = settings_.motionFile + ": " + error;
    return SceneError::MotionFile;
  }
  mainMapper_.Map(mainPose_, mainBody_);
  bystanderMotion_.SampleStanding(bystanderPose_);
  placement.sideMm = kBystanderSideMm;
  if (!bystanderMapper_.Init(bystanderMotion_.GetSkeleton(), bystanderPose_, placement, error)) {
    return SceneError::MotionFile;
  }
  bystanderMapper_.Map(bystanderPose_, bystanderBody_);
  renderer_.SetResolution(mode_.width, mode_.height);
  // No script check has run yet, so usersVisible_ is still false and this first picture holds no
  // bodies.
  PoseBodies();
  Redraw();
  return SceneError::None;
}

void ReplayScene::SetMode(const OutputMode& mode) {
  const bool rateChanged = mode.framesPerSecond != mode_.framesPerSecond;
  mode_ = mode;
  renderer_.SetResolution(mode.width, mode.height);
  Redraw();
  // A running clock is restarted at the new rate from the current frame, so frame numbers go on
  // rather than begin again.
  if (rateChanged && clock_.IsRunning()) clock_.Start(mode_.framesPerSecond, now_.frame);
}

void ReplayScene::SetMirror(bool mirror) {
  mirror_ = mirror;
  PoseBodies();
  Redraw();
}

void ReplayScene::StartGenerator() {
  ++runningGenerators_;
  // Only the first generator to start begins the clock, and it continues from the frame last
  // shown. In free run the clock is not started, since Update makes the frames itself.
  if (runningGenerators_ == 1 && settings_.pacing == Pacing::RealTime) {
    clock_.Start(mode_.framesPerSecond, now_.frame);
  }
}

void ReplayScene::StopGenerator() {
  // An extra stop leaves the count at 0, so the next start still counts as the first.
  runningGenerators_ = std::max(0, runningGenerators_ - 1);
  if (runningGenerators_ == 0) clock_.Stop();
}

void ReplayScene::AddListener(FrameListener* listener) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.push_back(listener);
}

void ReplayScene::RemoveListener(FrameListener* listener) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ReplayScene::AnnounceFrame() {
  // Listeners are called with the mutex held. OnNewFrame must therefore not add or remove
  // listeners, and once RemoveListener has returned, that listener gets no more calls.
  std::lock_guard<std::mutex> lock(listenersMutex_);
  for (FrameListener* listener : listeners_) listener->OnNewFrame();
}

bool ReplayScene::HasNewFrame(std::uint64_t shownFrame) const {
  if (shownFrame < now_.frame) return true;
  if (settings_.pacing == Pacing::FreeRun) return true;
  return shownFrame < clock_.LatestFrame();
}

std::uint64_t ReplayScene::Update(std::uint64_t shownFrame) {
  // Another generator has already moved the scene past the caller's frame, so the caller catches
  // up without advancing. If two generators show frame 5, the first to update makes frame 6 and
  // the second just receives 6.
  if (shownFrame < now_.frame) return now_.frame;
  const std::uint64_t target =
      settings_.pacing == Pacing::FreeRun ? now_.frame + 1 : clock_.LatestFrame();
  if (target > now_.frame) Advance(target);
  return now_.frame;
}

std::uint64_t ReplayScene::TimestampMicroseconds() const {
  return static_cast<std::uint64_t>(std::llround(now_.seconds * 1e6));
}

void ReplayScene::Advance(std::uint64_t frame) {
  // Time grows by the frames passed at the present rate: 3 frames at 30 per second add 0.1 s.
  // Adding up, rather than dividing the frame number by the rate, keeps earlier time unchanged
  // when the rate changes.
  now_.seconds += static_cast<double>(frame - now_.frame) / mode_.framesPerSecond;
  now_.frame = frame;
  const double duration = clip_->Duration();
  double motionTime = now_.seconds * settings_.speed;
  if (duration <= 0.0) {
    motionTime = 0.0;
  } else if (settings_.loop) {
    motionTime = std::fmod(motionTime, duration);
  } else {
    motionTime = std::min(motionTime, duration);
  }
  clip_->Sample(motionTime, mainPose_);
  mainMapper_.Map(mainPose_, mainBody_);
  usersVisible_ = UsersPresent(settings_, now_);
  PoseBodies();
  Redraw();
}

void ReplayScene::PoseBodies() {
  // The unmirrored bodies are kept apart from the output, so switching mirroring needs no new
  // sample and never mirrors twice.
  outputBodies_[0] = mirror_ ? Mirrored(mainBody_) : mainBody_;
  outputBodies_[1] = mirror_ ? Mirrored(bystanderBody_) : bystanderBody_;
}

const BodyPose& ReplayScene::Body(std::uint32_t user) const {
  // Ids other than the second user's give the main body; callers check presence themselves.
  return user == kSecondUserId ? outputBodies_[1] : outputBodies_[0];
}

void ReplayScene::Redraw() {
  LabeledBody bodies[2];
  int count = 0;
  if (usersVisible_) {
    bodies[count++] = {&outputBodies_[0], static_cast<std::uint16_t>(kMainUserId)};
    if (settings_.secondUser != SecondUser::None) {
      bodies[count++] = {&outputBodies_[1], static_cast<std::uint16_t>(kSecondUserId)};
    }
  }
  renderer_.Render(bodies, count);
}

}  // namespace replay
