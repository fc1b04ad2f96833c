#pragma once
// One Euro filters over every coordinate of a frame's landmarks.
#include <vector>

#include "pose/LandmarkNetwork.h"
#include "pose/OneEuroFilter.h"
#include "pose/PosePipeline.h"

namespace pose {

class LandmarkSmoothing {
 public:
  explicit LandmarkSmoothing(const FilterSettings& settings);

  // Smooths result in place; scale is the size that the speed of picture landmarks is measured in.
  void Apply(LandmarkResult& result, float scale, double seconds);
  void Reset();

 private:
  std::vector<OneEuroFilter> image_;
  std::vector<OneEuroFilter> world_;
};

}  // namespace pose
