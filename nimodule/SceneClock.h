#pragma once
// Sensor time: frames produced since generation started and the seconds they span.
#include <cstdint>

namespace nimodule {

struct SceneClock {
  std::uint64_t frame = 0;
  double seconds = 0.0;
};

}  // namespace nimodule
