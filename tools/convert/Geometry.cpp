/*
 * Small helpers for normals, angles and affine maps, with defined results for degenerate input.
 */
#include "tools/convert/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace convert {

Mat3 NormalMatrix(const Mat3& a) {
  if (std::fabs(a.determinant()) < 1e-300) return Mat3::Identity();
  return a.inverse().transpose();
}

double DegreesBetween(const Vec3& a, const Vec3& b) {
  const Vec3 ua = a.normalized(), ub = b.normalized();
  if (ua.squaredNorm() == 0.0 || ub.squaredNorm() == 0.0) return 0.0;
  // Rounding can push the dot product of unit vectors just past 1, where acos would return NaN.
  return std::acos(std::clamp(ua.dot(ub), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Affine Compose(const Affine& outer, const Affine& inner) {
  return Affine{outer.linear * inner.linear, outer.linear * inner.offset + outer.offset};
}

Affine RotationAbout(const Mat3& rotation, const Vec3& pivot) {
  // The offset cancels the pivot's own movement, so the pivot maps to itself.
  return Affine{rotation, pivot - rotation * pivot};
}

}  // namespace convert
