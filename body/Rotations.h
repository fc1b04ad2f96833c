#pragma once
// Rotations the modules and the tools build from directions, on Eigen: 3x3 matrices acting on
// column vectors (v' = R v).
#include <Eigen/Geometry>
#include <cmath>
#include <numbers>

namespace body {

// The smallest rotation that turns direction from onto direction to; neither needs unit length.
// Opposite directions turn half a turn about an axis across from; a zero direction gives the
// identity.
inline Eigen::Matrix3d RotationBetween(const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
  const Eigen::Vector3d a = from.normalized(), b = to.normalized();
  if (a.squaredNorm() == 0.0 || b.squaredNorm() == 0.0) return Eigen::Matrix3d::Identity();
  Eigen::Vector3d axis = a.cross(b);
  const double sine = axis.norm();
  const double cosine = a.dot(b);
  if (sine < 1e-12) {
    if (cosine > 0.0) return Eigen::Matrix3d::Identity();
    const Eigen::Vector3d across =
        std::fabs(a.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
    return Eigen::AngleAxisd(std::numbers::pi, a.cross(across).normalized()).toRotationMatrix();
  }
  return Eigen::AngleAxisd(std::atan2(sine, cosine), axis / sine).toRotationMatrix();
}

// A rotation seen in a mirror: F R F, with F the reflection whose normal is the given axis
// (0 x, 1 y, 2 z). The result is again a rotation.
inline Eigen::Matrix3d ReflectAcross(const Eigen::Matrix3d& rotation, int axis) {
  Eigen::Vector3d flip = Eigen::Vector3d::Ones();
  flip[axis] = -1.0;
  return flip.asDiagonal() * rotation * flip.asDiagonal();
}

}  // namespace body
