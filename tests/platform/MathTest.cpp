#include <gtest/gtest.h>

#include "platform/Math.h"
#include "tests/support/MatrixAssertions.h"

TEST(MathTest, ProductAppliesLeftFactorFirst) {
  const Matrix4 translate = Matrix4::Translation(1, 2, 3);
  const Matrix4 scale = Matrix4::Scaling(2, 2, 2);
  // Translating first and scaling second scales the translation too.
  EXPECT_MATRIX_NEAR(Multiply(translate, scale), Multiply(Matrix4::Scaling(2, 2, 2),
                                                          Matrix4::Translation(2, 4, 6)),
                     kFloatRounding);
}

TEST(MathTest, InverseOfGeneralMatrixAndSingular) {
  Matrix4 m = Multiply(RotationAboutAxis(1, 2, 3, 0.7f), Matrix4::Translation(5, -6, 7));
  m.m[0][3] = 0.25f;  // not affine
  Matrix4 inverse;
  ASSERT_TRUE(Inverse(m, inverse));
  EXPECT_MATRIX_NEAR(Multiply(m, inverse), Matrix4::Identity(), kFloatRounding);

  Matrix4 singular = Matrix4::Scaling(1, 0, 1);
  Matrix4 untouched = Matrix4::Translation(9, 9, 9);
  EXPECT_FALSE(Inverse(singular, untouched));
  EXPECT_EQ(untouched, Matrix4::Translation(9, 9, 9));
}

TEST(MathTest, ReorthonormalizeKeepsRotationsAndDropsTheRest) {
  struct Case {
    const char* name;
    Matrix4 rotation;
  };
  // One rotation per branch of the conversion: positive trace, then largest m11, m22, m33.
  const Case cases[] = {
      {"identity", Matrix4::Identity()},
      {"small turn", RotationAboutAxis(0.3f, 1, 0.2f, 0.4f)},
      {"half turn about x", RotationAboutAxis(1, 0, 0, 3.1f)},
      {"half turn about y", RotationAboutAxis(0, 1, 0, 3.1f)},
      {"half turn about z", RotationAboutAxis(0, 0, 1, 3.1f)},
      {"half turn about a diagonal", RotationAboutAxis(1, 1, 0.2f, 3.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_MATRIX_NEAR(Reorthonormalize(c.rotation), c.rotation, kFloatRounding);
    Matrix4 dirty = Multiply(c.rotation, Matrix4::Translation(4, 5, 6));
    EXPECT_MATRIX_NEAR(Reorthonormalize(dirty), c.rotation, kFloatRounding);
    // A scaled matrix still comes back as a pure rotation (orthonormal rows, no translation).
    const Matrix4 reduced = Reorthonormalize(Multiply(Matrix4::Scaling(3, 3, 3), c.rotation));
    Matrix4 transpose = Matrix4::Identity();
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) transpose.m[r][k] = reduced.m[k][r];
    EXPECT_MATRIX_NEAR(Multiply(reduced, transpose), Matrix4::Identity(), kFloatRounding);
  }
}

TEST(MathTest, QuaternionMatchesTheRowVectorConvention) {
  // A quarter turn about +z takes +x to +y for a row vector.
  const Matrix4 r = RotationAboutAxis(0, 0, 1, 3.14159265f / 2);
  EXPECT_NEAR(r.m[0][1], 1.0f, kFloatRounding);
  EXPECT_NEAR(r.m[1][0], -1.0f, kFloatRounding);
}
