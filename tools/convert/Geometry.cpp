#include "tools/convert/Geometry.h"

#include <algorithm>
#include <numbers>

namespace convert {

Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    }
  }
  return out;
}

Mat3 operator*(const Mat3& a, double s) {
  Mat3 out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[r][c] * s;
  return out;
}

Mat3 operator+(const Mat3& a, const Mat3& b) {
  Mat3 out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[r][c] + b.m[r][c];
  return out;
}

Mat3 Transpose(const Mat3& a) {
  Mat3 out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[c][r];
  return out;
}

double Determinant(const Mat3& a) {
  return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
         a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
         a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}

Mat3 NormalMatrix(const Mat3& a) {
  const double det = Determinant(a);
  if (std::fabs(det) < 1e-300) return Mat3{};
  // The cofactor matrix over the determinant is the inverse transpose.
  Mat3 cofactors;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cofactors.m[r][c] = a.m[r1][c1] * a.m[r2][c2] - a.m[r1][c2] * a.m[r2][c1];
    }
  }
  return cofactors * (1.0 / det);
}

namespace {

// Rotation by angle (radians) about a unit axis.
Mat3 AxisAngle(Vec3 axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  return Mat3{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

}  // namespace

Mat3 RotationBetween(Vec3 from, Vec3 to) {
  const Vec3 a = Normalized(from), b = Normalized(to);
  if (Length(a) == 0.0 || Length(b) == 0.0) return Mat3{};
  const double cosine = std::clamp(Dot(a, b), -1.0, 1.0);
  Vec3 axis = Cross(a, b);
  if (Length(axis) < 1e-12) {
    if (cosine > 0.0) return Mat3{};
    // Half a turn about any axis perpendicular to a.
    axis = Cross(a, std::fabs(a.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0});
  }
  return AxisAngle(Normalized(axis), std::acos(cosine));
}

double DegreesBetween(Vec3 a, Vec3 b) {
  const Vec3 ua = Normalized(a), ub = Normalized(b);
  if (Length(ua) == 0.0 || Length(ub) == 0.0) return 0.0;
  return std::acos(std::clamp(Dot(ua, ub), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Affine Compose(const Affine& outer, const Affine& inner) {
  return Affine{outer.linear * inner.linear, outer.linear * inner.offset + outer.offset};
}

Affine RotationAbout(const Mat3& rotation, Vec3 pivot) {
  return Affine{rotation, pivot - rotation * pivot};
}

}  // namespace convert
