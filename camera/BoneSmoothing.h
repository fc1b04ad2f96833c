#pragma once
// One Euro filters over the bones' directions, outward from the hips: a held pose stops
// jittering while a moving limb lags little. Each bone keeps its own length this picture; only
// its direction is filtered, so a joint stays at its bone's length from the one before it.
#include <vector>

#include "camera/SkeletonSolver.h"
#include "pose/OneEuroFilter.h"

namespace camera {

struct BoneFilterSettings {
  float minCutoff = 1.5f;      // Hz, for a still bone
  float beta = 2.0f;           // how fast the cutoff rises with the direction's speed (per second)
  float derivativeCutoff = 1.0f;
};

class BoneSmoothing {
 public:
  explicit BoneSmoothing(const BoneFilterSettings& settings = {});

  // Filters the bones among points taken at seconds, in place, the seen ones only; a bone unseen
  // starts afresh when it is seen again.
  void Apply(const LandmarkFrame& frame, LandmarkPoints& points, double seconds);
  void Reset();

 private:
  struct Bone {
    int from, to;  // landmarks; from -1 is the point between the hips
    pose::OneEuroFilter axes[3];
  };
  std::vector<Bone> bones_;
};

}  // namespace camera
