#pragma once
// Row-major 4x4 matrices used with row vectors: a point p becomes p x M, the translation sits in
// the fourth row, and A x B applies A first, then B. Written out by hand rather than on Eigen,
// which the modules and tools use: the program's posing must give exactly these formulas'
// results (the trace-based conversion, the inverse), to the last bit.
#include <cmath>

struct float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

struct Matrix4 {
  // m[row][column]; m[0][0] is m11, m[3][0..2] the translation.
  float m[4][4] = {};

  static Matrix4 Identity();
  static Matrix4 Translation(float x, float y, float z);
  static Matrix4 Scaling(float x, float y, float z);

  bool operator==(const Matrix4& other) const;
};

// A x B, the ordinary matrix product.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);

// General 4x4 inverse. Returns false, leaving out untouched, when the matrix is singular.
bool Inverse(const Matrix4& matrix, Matrix4& out);

// Quaternion of the upper-left 3x3: the trace-based conversion with the largest-diagonal branches.
Quaternion QuaternionFromMatrix(const Matrix4& matrix);
Quaternion Normalize(const Quaternion& q);
// The whole 4x4 rotation of a unit quaternion, no translation.
Matrix4 MatrixFromQuaternion(const Quaternion& q);

// The pure rotation that a matrix carries: quaternion, normalise, rebuild. Translation, scale and
// shear are dropped.
Matrix4 Reorthonormalize(const Matrix4& matrix);
