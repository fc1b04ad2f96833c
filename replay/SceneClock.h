#pragma once
// Scene time: frames produced since generation started and the seconds they span.
#include <cstdint>

#include "replay/Settings.h"

namespace replay {

struct SceneClock {
  std::uint64_t frame = 0;
  double seconds = 0.0;
};

// Whether the moment the time names, counted from since, has come by now.
inline bool Reached(const TimeSpec& spec, const SceneClock& since, const SceneClock& now) {
  if (spec.never) return false;
  if (spec.inFrames) return static_cast<double>(now.frame - since.frame) >= spec.amount;
  return now.seconds - since.seconds >= spec.amount - 1e-9;
}

}  // namespace replay
