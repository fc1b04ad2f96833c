#pragma once
// A BVH motion as a clip: the frame nearest to the asked time, at the file's own frame time.
#include <utility>

#include "replay/Bvh.h"
#include "replay/Skeleton.h"

namespace replay {

class BvhClip : public MotionClip {
 public:
  explicit BvhClip(BvhMotion motion) : motion_(std::move(motion)) {}

  const Skeleton& GetSkeleton() const override { return motion_.skeleton; }
  // From the first frame to the last: (frames - 1) frame times.
  double Duration() const override { return (motion_.frameCount - 1) * motion_.frameTime; }
  void Sample(double seconds, SkeletonPose& pose) const override;

 private:
  BvhMotion motion_;
};

}  // namespace replay
