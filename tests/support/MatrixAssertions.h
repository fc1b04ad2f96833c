/*
 * Compares matrices element by element within a tolerance and builds rotation matrices for tests.
 * EXPECT_MATRIX_NEAR hands MatrixNear the source text of its arguments along with their values, so
 * a failure can name both matrices.
 */
#pragma once
// Domain assertions for the math, with named tolerances.
#include <gtest/gtest.h>

#include "platform/Math.h"

constexpr float kFloatRounding = 1e-5f;  // one chain of float products
constexpr float kPoseTolerance = 1e-4f;  // a few re-orthonormalised products

inline ::testing::AssertionResult MatrixNear(const char* aExpr, const char* bExpr, const char*,
                                             const Matrix4& a, const Matrix4& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Written as a negated <= so that a NaN, for which each comparison is false, counts as a
      // difference.
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance)) {
        auto result = ::testing::AssertionFailure();
        result << aExpr << " and " << bExpr << " differ at m" << r + 1 << c + 1 << ": "
               << a.m[r][c] << " vs " << b.m[r][c] << "\n";
        for (int i = 0; i < 4; ++i) {
          result << "  [" << a.m[i][0] << ' ' << a.m[i][1] << ' ' << a.m[i][2] << ' ' << a.m[i][3]
                 << "]   [" << b.m[i][0] << ' ' << b.m[i][1] << ' ' << b.m[i][2] << ' '
                 << b.m[i][3] << "]\n";
        }
        return result;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

#define EXPECT_MATRIX_NEAR(a, b, tolerance) EXPECT_PRED_FORMAT3(MatrixNear, a, b, tolerance)

// A rotation about an axis through the origin, row-vector convention.
inline Matrix4 RotationAboutAxis(float x, float y, float z, float angle) {
  const float length = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(angle / 2.0f) / length;
  return MatrixFromQuaternion(Quaternion{x * s, y * s, z * s, std::cos(angle / 2.0f)});
}
