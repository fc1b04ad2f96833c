#pragma once
// Vectors for building shapes and painting their textures, on Eigen, in single precision as the
// model file stores them.
#include <Eigen/Geometry>

#include "platform/Math.h"

namespace content {

using Vec3 = Eigen::Vector3f;

// Scaled by the reciprocal of the length, as the bundled characters were first built, so that
// they stay the same to the bit; the zero vector stays zero.
inline Vec3 Normalized(const Vec3& a) {
  const float length = a.norm();
  return length > 0.0f ? Vec3(a * (1.0f / length)) : a;
}
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
inline float3 ToFloat3(const Vec3& a) { return {a.x(), a.y(), a.z()}; }

}  // namespace content
