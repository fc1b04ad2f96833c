#pragma once
// The motion played when no motion file is set: a four-second loop on a built-in skeleton
// (millimetres, BVH convention). Two bars of "raise the roof" with the arms, two bars of
// alternating arm waves with knee lifts, the knees bouncing on every beat and the torso swaying.
#include "replay/Skeleton.h"

namespace replay {

class BuiltinDance : public MotionClip {
 public:
  BuiltinDance();

  const Skeleton& GetSkeleton() const override { return skeleton_; }
  double Duration() const override { return kLoopSeconds; }
  void Sample(double seconds, SkeletonPose& pose) const override;

  // A person standing still with the arms down, on the same skeleton.
  void SampleStanding(SkeletonPose& pose) const;

  static constexpr double kLoopSeconds = 4.0;

 private:
  Skeleton skeleton_;
};

}  // namespace replay
