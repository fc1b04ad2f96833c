#pragma once
// Where a module's bodies come from: the seam between the shell and a module of its own. Each
// frame the sensor asks its source for every user the source knows, how each stands and whether
// the sensor sees them; the shell mirrors them, draws the depth and label pictures and answers
// OpenNI's skeleton queries from them.
#include <cstdint>

#include "nimodule/BodyPose.h"
#include "nimodule/SceneClock.h"

namespace nimodule {

inline constexpr int kMaxUsers = 4;

struct SourceUser {
  std::uint32_t id = 0;  // OpenNI's user id, from 1
  bool inView = false;   // drawn into the depth and label pictures
  BodyPose body;         // mirroring off
};

struct FrameBodies {
  SourceUser users[kMaxUsers];
  int count = 0;
};

class BodySource {
 public:
  virtual ~BodySource() = default;
  // The bodies at a moment of the sensor's time. Runs on the thread that updates the
  // generators; allocating nothing here keeps frames free of allocations.
  virtual void Pose(const SceneClock& now, FrameBodies& bodies) = 0;
  // Whether Pose gives the same bodies for a moment however often and in whatever order it is
  // asked, as a recorded motion does and a live camera does not. For such a source the sensor
  // also asks for the next frame's moment, to draw that frame's picture ahead.
  virtual bool PosesAnyMoment() const { return false; }
};

}  // namespace nimodule
