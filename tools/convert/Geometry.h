#pragma once
// Double-precision vectors and 3x3 matrices for the converter. Unlike the program's Matrix4,
// these act on column vectors (M * v), the convention of the source formats, and are only
// turned into the program's row-vector matrices when the model file is assembled.
#include <cmath>

namespace convert {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// The unit vector along a; the zero vector stays zero.
inline Vec3 Normalized(Vec3 a) {
  const double length = Length(a);
  return length > 0.0 ? a * (1.0 / length) : Vec3{};
}

struct Mat3 {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};  // m[row][column]

  static Mat3 FromRows(Vec3 r0, Vec3 r1, Vec3 r2) {
    return Mat3{{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}};
  }
};

inline Vec3 operator*(const Mat3& a, Vec3 v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
          a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}
Mat3 operator*(const Mat3& a, const Mat3& b);
Mat3 operator*(const Mat3& a, double s);
Mat3 operator+(const Mat3& a, const Mat3& b);
Mat3 Transpose(const Mat3& a);
double Determinant(const Mat3& a);
// The matrix that carries normals under a: the inverse transpose. The identity when a is singular.
Mat3 NormalMatrix(const Mat3& a);

// The smallest rotation that turns direction from onto direction to (neither needs unit length).
// Opposite directions turn half a turn about an axis perpendicular to both.
Mat3 RotationBetween(Vec3 from, Vec3 to);

// The angle between two directions in degrees, 0 when either is zero.
double DegreesBetween(Vec3 a, Vec3 b);

// p -> linear * p + offset.
struct Affine {
  Mat3 linear;
  Vec3 offset;

  Vec3 Apply(Vec3 p) const { return linear * p + offset; }
};

// outer after inner: p -> outer(inner(p)).
Affine Compose(const Affine& outer, const Affine& inner);

// A rotation about a pivot point.
Affine RotationAbout(const Mat3& rotation, Vec3 pivot);

}  // namespace convert
