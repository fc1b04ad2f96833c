#pragma once
// Movements of a person who first takes the calibration pose "Psi": each stands with the arms
// down, holds the pose, then moves into a movement of its own and holds or performs it. Written
// as BVH text (CMU joint names, centimetres) that the replay module plays and
// `sorvelin-model preview` poses a figure with.
#include <string>
#include <vector>

namespace bench {

// Every movement follows the same timeline, in seconds from its start.
inline constexpr double kMovementPsiTaken = 0.8;     // the arms reach the pose
inline constexpr double kMovementPsiLeft = 2.6;      // the arms leave it
inline constexpr double kMovementFrom = 3.1;         // the movement is reached: compared from here
inline constexpr double kMovementEnd = 4.6;          // compared until here
inline constexpr double kMovementFrameSeconds = 1.0 / 30.0;

struct Movement {
  std::string name;
  bool held = false;  // the pose stays still while compared (a hold, not a motion)
  std::string bvh;
};

std::vector<Movement> BenchMovements();

}  // namespace bench
