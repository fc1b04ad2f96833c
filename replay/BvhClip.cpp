/*
 * Turns a time into a frame index by rounding and clamping, so times outside the motion hold an
 * end frame.
 */
#include "replay/BvhClip.h"

#include <algorithm>
#include <cmath>

namespace replay {

void BvhClip::Sample(double seconds, SkeletonPose& pose) const {
  const double position = std::round(seconds / motion_.frameTime);
  const double last = motion_.frameCount - 1;
  const int frame = static_cast<int>(std::clamp(position, 0.0, last));
  PoseFromFrame(motion_, frame, pose);
}

}  // namespace replay
