/*
 * Builds, multiplies and inverts 4x4 float matrices and converts rotations to quaternions and
 * back. A new matrix starts at zero, so the builders write just the entries that differ. The
 * public quaternion functions and Reorthonormalize share the same inline helpers, so a change to a
 * formula there reaches all of them.
 */
#include "platform/Math.h"

#include <algorithm>

Matrix4 Matrix4::Identity() {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

// With row vectors the offsets belong in the fourth row: the point (1, 2, 3, 1) times
// Translation(10, 0, 0) has x = 1 * 1 + 1 * 10 = 11.
Matrix4 Matrix4::Translation(float x, float y, float z) {
  Matrix4 r = Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix4 Matrix4::Scaling(float x, float y, float z) {
  Matrix4 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1.0f;
  return r;
}

// Compares values, not bits: 0 equals -0, and a matrix holding a NaN is not equal even to itself.
bool Matrix4::operator==(const Matrix4& other) const {
  return std::equal(&m[0][0], &m[0][0] + 16, &other.m[0][0]);
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      // The order of the factors matters: scaling by 2 and then translating x by 1 leaves 1 in
      // m[3][0], while translating first gives 2.
      r.m[row][col] = a.m[row][0] * b.m[0][col] + a.m[row][1] * b.m[1][col] +
                      a.m[row][2] * b.m[2][col] + a.m[row][3] * b.m[3][col];
    }
  }
  return r;
}

bool Inverse(const Matrix4& matrix, Matrix4& out) {
  // Laplace expansion over the 2x2 sub-determinants of the upper and the lower pair of rows, in
  // double for a stable determinant: fewer than half the products of the full cofactor expansion.
  const float* s = &matrix.m[0][0];
  // The input is copied before out is written, so matrix and out may be the same object.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = s[i];
  const double s0 = a[0] * a[5] - a[4] * a[1];
  const double s1 = a[0] * a[6] - a[4] * a[2];
  const double s2 = a[0] * a[7] - a[4] * a[3];
  const double s3 = a[1] * a[6] - a[5] * a[2];
  const double s4 = a[1] * a[7] - a[5] * a[3];
  const double s5 = a[2] * a[7] - a[6] * a[3];
  const double c0 = a[8] * a[13] - a[12] * a[9];
  const double c1 = a[8] * a[14] - a[12] * a[10];
  const double c2 = a[8] * a[15] - a[12] * a[11];
  const double c3 = a[9] * a[14] - a[13] * a[10];
  const double c4 = a[9] * a[15] - a[13] * a[11];
  const double c5 = a[10] * a[15] - a[14] * a[11];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The test is for exactly zero, without a tolerance, so small scales still invert; NaN or
  // infinite input is refused through the determinant. For Scaling(2, 2, 2), s0 is 4 and c5 is 2,
  // so det is 8; inv[0] is 2 * 2 = 4, and 4 / 8 gives the expected 0.5.
  if (det == 0.0 || !std::isfinite(det)) return false;
  double inv[16];
  inv[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  inv[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  inv[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  inv[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  inv[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  inv[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  inv[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  inv[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  inv[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  inv[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  inv[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  inv[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  inv[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  inv[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  inv[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  inv[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
  // One division: a product with the reciprocal is off from the quotient by at most an ulp of a
  // double, far below the float it is rounded to.
  const double inverseDet = 1.0 / det;
  float* d = &out.m[0][0];
  for (int i = 0; i < 16; ++i) d[i] = static_cast<float>(inv[i] * inverseDet);
  return true;
}

namespace {

// The three steps of Reorthonormalize, kept inline so that it runs as one function.
inline Quaternion QuaternionOf(const Matrix4& matrix) {
  const float m11 = matrix.m[0][0], m12 = matrix.m[0][1], m13 = matrix.m[0][2];
  const float m21 = matrix.m[1][0], m22 = matrix.m[1][1], m23 = matrix.m[1][2];
  const float m31 = matrix.m[2][0], m32 = matrix.m[2][1], m33 = matrix.m[2][2];
  Quaternion q;
  const float trace = m11 + m22 + m33;
  // A positive trace makes s greater than 2, so the divisions are well conditioned. The identity
  // has trace 3, so s is 4, w is 1 and x, y and z are 0.
  if (trace > 0.0f) {
    const float s = 2.0f * std::sqrt(1.0f + trace);
    q.w = s / 4.0f;
    q.x = (m23 - m32) / s;
    q.y = (m31 - m13) / s;
    q.z = (m12 - m21) / s;
  } else if (m11 >= m22 && m11 >= m33) {
    // Otherwise the largest diagonal entry picks the component to divide by, which keeps s away
    // from zero for a rotation. A half turn about x has the diagonal 1, -1, -1: s is 2 * sqrt(4) =
    // 4 and x is 1.
    const float s = 2.0f * std::sqrt(1.0f + m11 - m22 - m33);
    q.x = s / 4.0f;
    q.y = (m12 + m21) / s;
    q.z = (m13 + m31) / s;
    q.w = (m23 - m32) / s;
  } else if (m22 >= m33) {
    const float s = 2.0f * std::sqrt(1.0f + m22 - m11 - m33);
    q.y = s / 4.0f;
    q.x = (m12 + m21) / s;
    q.z = (m23 + m32) / s;
    q.w = (m31 - m13) / s;
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m33 - m11 - m22);
    q.z = s / 4.0f;
    q.x = (m13 + m31) / s;
    q.y = (m23 + m32) / s;
    q.w = (m12 - m21) / s;
  }
  return q;
}

inline Quaternion Normalized(const Quaternion& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero quaternion has no direction; returning it as it is avoids a division that would give
  // NaN.
  if (length == 0.0f) return q;
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

inline Matrix4 RotationOf(const Quaternion& q) {
  // The formulas hold for a unit quaternion. A quarter turn about z has z = w = 0.7071, which
  // gives m[0][0] = 0 and m[0][1] = 1, so the x axis turns onto y.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4 r;
  r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[0][1] = 2.0f * (x * y + z * w);
  r.m[0][2] = 2.0f * (x * z - y * w);
  r.m[1][0] = 2.0f * (x * y - z * w);
  r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r.m[1][2] = 2.0f * (y * z + x * w);
  r.m[2][0] = 2.0f * (x * z + y * w);
  r.m[2][1] = 2.0f * (y * z - x * w);
  r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  r.m[3][3] = 1.0f;
  return r;
}

}  // namespace

Quaternion QuaternionFromMatrix(const Matrix4& matrix) { return QuaternionOf(matrix); }
Quaternion Normalize(const Quaternion& q) { return Normalized(q); }
Matrix4 MatrixFromQuaternion(const Quaternion& q) { return RotationOf(q); }

Matrix4 Reorthonormalize(const Matrix4& matrix) {
  // Normalizing has to come before rebuilding, because a scaled matrix yields a quaternion that is
  // not of unit length: Scaling(2, 2, 2) gives w of about 1.32, which becomes 1, and the result is
  // the identity.
  return RotationOf(Normalized(QuaternionOf(matrix)));
}
