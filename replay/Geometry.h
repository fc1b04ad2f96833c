#pragma once
// The replay module's 3D maths, on Eigen: vectors and 3x3 rotations acting on column vectors
// (v' = R v), stored row by row like OpenNI's orientation matrices, whose columns are the
// rotated frame's axes.
#include <Eigen/Geometry>
#include <numbers>

#include "body/Rotations.h"

namespace replay {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using body::ReflectAcross;
using body::RotationBetween;

inline double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

inline Mat3 RotationX(double radians) {
  return Eigen::AngleAxisd(radians, Vec3::UnitX()).toRotationMatrix();
}
inline Mat3 RotationY(double radians) {
  return Eigen::AngleAxisd(radians, Vec3::UnitY()).toRotationMatrix();
}
inline Mat3 RotationZ(double radians) {
  return Eigen::AngleAxisd(radians, Vec3::UnitZ()).toRotationMatrix();
}

inline Vec3 Midpoint(const Vec3& a, const Vec3& b) { return (a + b) * 0.5; }

}  // namespace replay
