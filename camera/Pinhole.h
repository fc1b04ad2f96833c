#pragma once
// A pinhole camera in the picture's axes: x right, y down, z away from the camera; pixels count
// from the top-left corner.
#include <Eigen/Core>

namespace camera {

struct Pinhole {
  double focalPixels = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;

  // A camera whose picture of the given width spans the horizontal field of view.
  static Pinhole FromFieldOfView(double horizontalDegrees, int width, int height);

  Eigen::Vector2d Project(const Eigen::Vector3d& point) const {
    return {centreX + focalPixels * point.x() / point.z(), centreY + focalPixels * point.y() / point.z()};
  }
};

}  // namespace camera
