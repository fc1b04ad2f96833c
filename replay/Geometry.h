#pragma once
// Small 3D math for the replay module: vectors and 3x3 rotations acting on column vectors
// (v' = R v), stored row by row like OpenNI's orientation matrices. Kept apart from the
// program's own row-vector matrices so the module stands on its own.
#include <cmath>

namespace replay {

constexpr double kPi = 3.14159265358979323846;

inline double Radians(double degrees) { return degrees * kPi / 180.0; }

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Midpoint(Vec3 a, Vec3 b) { return (a + b) * 0.5; }

struct Mat3 {
  // m[row][column]; the columns are the rotated frame's axes.
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static Mat3 Identity() { return {}; }
};

inline Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    }
  }
  return out;
}

inline Vec3 operator*(const Mat3& a, Vec3 v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
          a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

inline Mat3 Transpose(const Mat3& a) {
  Mat3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[c][r];
  }
  return out;
}

inline Mat3 RotationX(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  Mat3 r;
  r.m[1][1] = c;
  r.m[1][2] = -s;
  r.m[2][1] = s;
  r.m[2][2] = c;
  return r;
}

inline Mat3 RotationY(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  Mat3 r;
  r.m[0][0] = c;
  r.m[0][2] = s;
  r.m[2][0] = -s;
  r.m[2][2] = c;
  return r;
}

inline Mat3 RotationZ(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  Mat3 r;
  r.m[0][0] = c;
  r.m[0][1] = -s;
  r.m[1][0] = s;
  r.m[1][1] = c;
  return r;
}

// Rotation by an angle about a unit axis (Rodrigues).
inline Mat3 RotationAboutAxis(Vec3 axis, double radians) {
  const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  Mat3 r;
  r.m[0][0] = t * x * x + c;
  r.m[0][1] = t * x * y - s * z;
  r.m[0][2] = t * x * z + s * y;
  r.m[1][0] = t * x * y + s * z;
  r.m[1][1] = t * y * y + c;
  r.m[1][2] = t * y * z - s * x;
  r.m[2][0] = t * x * z - s * y;
  r.m[2][1] = t * y * z + s * x;
  r.m[2][2] = t * z * z + c;
  return r;
}

// The smallest rotation that turns unit vector from into unit vector to.
inline Mat3 RotationBetween(Vec3 from, Vec3 to) {
  const Vec3 axis = Cross(from, to);
  const double sine = Length(axis);
  const double cosine = Dot(from, to);
  if (sine < 1e-12) {
    if (cosine > 0.0) return Mat3::Identity();
    // Opposite directions: half a turn about any axis across from.
    Vec3 across = std::fabs(from.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 perpendicular = Cross(from, across);
    return RotationAboutAxis(perpendicular * (1.0 / Length(perpendicular)), kPi);
  }
  return RotationAboutAxis(axis * (1.0 / sine), std::atan2(sine, cosine));
}

// Reflection of a rotation through the plane whose normal is the given axis (0 x, 1 y, 2 z):
// F R F with F the diagonal reflection. The result is again a rotation.
inline Mat3 ReflectAcross(const Mat3& a, int axis) {
  Mat3 out = a;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if ((r == axis) != (c == axis)) out.m[r][c] = -out.m[r][c];
    }
  }
  return out;
}

}  // namespace replay
