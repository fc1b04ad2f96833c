#pragma once
// The replay module's body source: the motion file (or the built-in dance) played as the main
// user, a bystander standing beside them when the settings ask for one, both in view while the
// script has the users in the scene.
#include <memory>
#include <string>

#include "nimodule/BodySource.h"
#include "replay/BodyMapping.h"
#include "replay/BuiltinDance.h"
#include "replay/Settings.h"
#include "replay/Skeleton.h"

namespace replay {

class ReplayBodies : public nimodule::BodySource {
 public:
  // Loads the motion the settings name and places the bodies; fails with a message.
  static std::unique_ptr<ReplayBodies> Create(const ReplaySettings& settings, std::string& error);

  void Pose(const SceneClock& now, nimodule::FrameBodies& bodies) override;
  // A recorded motion and a script: the same bodies for a moment, whenever asked.
  bool PosesAnyMoment() const override { return true; }
  const ReplaySettings& Settings() const { return settings_; }

 private:
  explicit ReplayBodies(const ReplaySettings& settings) : settings_(settings) {}
  bool Load(std::string& error);
  double MotionTime(const SceneClock& now) const;

  const ReplaySettings settings_;
  std::unique_ptr<MotionClip> clip_;
  BuiltinDance bystanderMotion_;
  BodyMapper mainMapper_;
  BodyMapper bystanderMapper_;
  SkeletonPose mainPose_;
  SkeletonPose bystanderPose_;
  BodyPose bystanderBody_;  // stands still
};

}  // namespace replay
