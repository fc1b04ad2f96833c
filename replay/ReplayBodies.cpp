/*
 * Plays one motion as the main user's body and offers a second, standing body that is computed
 * once at load. Create hands out an object only after Load has succeeded, so Pose can rely on a
 * loaded clip and initialised mappers. Pose derives the motion time from the given clock and the
 * settings, then samples and maps through the shared mainPose_.
 */
#include "replay/ReplayBodies.h"

#include <algorithm>
#include <cmath>

#include "replay/BvhClip.h"
#include "replay/UserFlow.h"

namespace replay {
namespace {

constexpr double kBystanderSideMm = -900.0;  // to the sensor's left, beside the performer

}  // namespace

std::unique_ptr<ReplayBodies> ReplayBodies::Create(const ReplaySettings& settings,
                                                   std::string& error) {
  std::unique_ptr<ReplayBodies> bodies(new ReplayBodies(settings));
  if (!bodies->Load(error)) return nullptr;
  return bodies;
}

bool ReplayBodies::Load(std::string& error) {
  if (settings_.motionFile.empty()) {
    clip_ = std::make_unique<BuiltinDance>();
  } else {
    BvhMotion motion;
    if (!ReadBvhFile(settings_.motionFile, motion, error)) return false;
    clip_ = std::make_unique<BvhClip>(std::move(motion));
  }
  const std::size_t joints = clip_->GetSkeleton().joints.size();
  mainPose_.localRotations.resize(joints);
  mainPose_.localTranslations.resize(joints);
  clip_->Sample(0.0, mainPose_);
  BodyPlacement placement;
  placement.heightMm = settings_.heightMm;
  placement.distanceMm = settings_.distanceMm;
  // The mapper is set up with the pose at time 0, so the clip must be sampled first.
  if (!mainMapper_.Init(clip_->GetSkeleton(), mainPose_, placement, error)) {
    if (!settings_.motionFile.empty()) error = settings_.motionFile + ": " + error;
    return false;
  }
  bystanderMotion_.SampleStanding(bystanderPose_);
  // Height and distance carry over from the main user; only the side offset differs.
  placement.sideMm = kBystanderSideMm;
  if (!bystanderMapper_.Init(bystanderMotion_.GetSkeleton(), bystanderPose_, placement, error)) {
    return false;
  }
  bystanderMapper_.Map(bystanderPose_, bystanderBody_);
  return true;
}

double ReplayBodies::MotionTime(const SceneClock& now) const {
  const double duration = clip_->Duration();
  const double motionTime = now.seconds * settings_.speed;
  // A single-frame file has duration 0, which fmod must not get as divisor.
  if (duration <= 0.0) return 0.0;
  // With a 10 s motion at speed 2, 7 s on the clock is 14 s of motion, which wraps to 4 s.
  if (settings_.loop) return std::fmod(motionTime, duration);
  return std::min(motionTime, duration);
}

void ReplayBodies::Pose(const SceneClock& now, nimodule::FrameBodies& bodies) {
  const bool inView = UsersPresent(settings_, now);
  clip_->Sample(MotionTime(now), mainPose_);
  bodies.count = 0;
  nimodule::SourceUser& main = bodies.users[bodies.count++];
  main.id = kMainUserId;
  main.inView = inView;
  mainMapper_.Map(mainPose_, main.body);
  if (settings_.secondUser != SecondUser::None) {
    nimodule::SourceUser& second = bodies.users[bodies.count++];
    second.id = kSecondUserId;
    second.inView = inView;
    second.body = bystanderBody_;
  }
}

}  // namespace replay
