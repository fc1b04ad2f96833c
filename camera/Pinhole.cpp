/*
 * Derives the focal length from half the viewing angle: 640 pixels across 90 degrees give 320.
 */
#include "camera/Pinhole.h"

#include <cmath>

namespace camera {

Pinhole Pinhole::FromFieldOfView(double horizontalDegrees, int width, int height) {
  const double halfAngle = horizontalDegrees * 3.14159265358979323846 / 360.0;
  return {0.5 * width / std::tan(halfAngle), 0.5 * width, 0.5 * height};
}

}  // namespace camera
