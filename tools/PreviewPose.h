#pragma once
// One moment of a BVH motion as the program would receive it from the replay sensor: the motion
// mapped onto OpenNI's fifteen joints by the replay module's own reader and body mapping (mirror
// off, as the program's session asks), every confidence 1.
#include <string>

#include "tracking/Retargeting.h"

struct MotionMoment {
  JointSample sample;
  double seconds = 0.0;  // the time used, within the motion
  double duration = 0.0;
};

// The sample at seconds into the motion file; a time past the end takes the last frame. The
// body starts distanceMm in front of the sensor, as the replay sensor's distance setting says.
// False with a message when the file cannot be read or the motion has no body.
bool SampleMotionFile(const std::string& bvhPath, double seconds, MotionMoment& moment,
                      std::string& error, double distanceMm = 2000.0);
