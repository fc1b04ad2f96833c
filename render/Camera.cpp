/*
 * Sets the skin mesh effect's view, projection and their product for a fixed camera looking along
 * positive z. The projection is orthographic and as large as the back buffer, so one world unit
 * spans one of its pixels and distance does not shrink anything. It has to be set again whenever
 * the back buffer changes size.
 */
#include "render/Camera.h"

#include <cmath>
#include <cstdint>

#include "app/Application.h"
#include "platform/Math.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"

namespace {

// With the planes below, world z from -1990 to 8000 is in view.
constexpr float3 kEye{0.0f, 0.0f, -2000.0f};
constexpr float3 kLookAt{0.0f, 0.0f, -1999.0f};
constexpr float3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kNearPlane = 10.0f;
constexpr float kFarPlane = 10000.0f;

float3 Subtract(const float3& a, const float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float3 Cross(const float3& a, const float3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector would divide by zero, so the eye must differ from its target and up must not be
// parallel to the view.
float3 Normalized(const float3& v) {
  const float length = std::sqrt(Dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

// Left-handed look-at: the axes of the camera in its columns, the eye moved to the origin.
Matrix4 LookAtLH(const float3& eye, const float3& at, const float3& up) {
  const float3 zAxis = Normalized(Subtract(at, eye));
  const float3 xAxis = Normalized(Cross(up, zAxis));
  // Already of unit length, being the product of two perpendicular unit vectors.
  const float3 yAxis = Cross(zAxis, xAxis);
  Matrix4 view = Matrix4::Identity();
  const float3 axes[3] = {xAxis, yAxis, zAxis};
  for (int column = 0; column < 3; ++column) {
    view.m[0][column] = axes[column].x;
    view.m[1][column] = axes[column].y;
    view.m[2][column] = axes[column].z;
    // Moves the eye to the origin: for kEye the z entry is 2000, so a point at world z 0 gets
    // depth 2000.
    view.m[3][column] = -Dot(axes[column], eye);
  }
  return view;
}

// Left-handed orthographic projection onto depth 0 (near) to 1 (far).
Matrix4 OrthoLH(float width, float height, float nearPlane, float farPlane) {
  Matrix4 projection;
  // At a width of 640, x = 320 lands on 1, the right edge.
  projection.m[0][0] = 2.0f / width;
  projection.m[1][1] = 2.0f / height;
  projection.m[2][2] = 1.0f / (farPlane - nearPlane);
  projection.m[3][2] = nearPlane / (nearPlane - farPlane);
  projection.m[3][3] = 1.0f;
  return projection;
}

}  // namespace

void SetCamera(Application& application) {
  SkinMeshEffect& effect = *application.skinEffect;
  const PresentParameters& parameters = application.device->presentParameters;
  const auto width = static_cast<std::int32_t>(parameters.BackBufferWidth);
  const auto height = static_cast<std::int32_t>(parameters.BackBufferHeight);

  effect.view = LookAtLH(kEye, kLookAt, kUp);
  // A back buffer without area would divide by zero; the previous projection is kept instead.
  if (width != 0 && height != 0) {
    effect.projection =
        OrthoLH(static_cast<float>(width), static_cast<float>(height), kNearPlane, kFarPlane);
  }
  // Points are row vectors, with the translation in the last row, so the view comes first.
  effect.viewProjection = Multiply(effect.view, effect.projection);
}
