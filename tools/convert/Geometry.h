#pragma once
// The converter's maths, on Eigen: double-precision vectors and 3x3 matrices acting on column
// vectors (M * v), the convention of the source formats. They are only turned into the program's
// row-vector matrices when the model file is assembled.
#include <Eigen/Geometry>

#include "body/Rotations.h"

namespace convert {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using body::RotationBetween;

// The matrix that carries normals under a: the inverse transpose. The identity when a is singular.
Mat3 NormalMatrix(const Mat3& a);

// The angle between two directions in degrees, 0 when either is zero.
double DegreesBetween(const Vec3& a, const Vec3& b);

// p -> linear * p + offset.
struct Affine {
  Mat3 linear = Mat3::Identity();
  Vec3 offset = Vec3::Zero();

  Vec3 Apply(const Vec3& p) const { return linear * p + offset; }
};

// outer after inner: p -> outer(inner(p)).
Affine Compose(const Affine& outer, const Affine& inner);

// A rotation about a pivot point.
Affine RotationAbout(const Mat3& rotation, const Vec3& pivot);

}  // namespace convert
