/*
 * Turns a normal into a brightness and scales the albedo by it. Both shading functions build on
 * LightIntensity: one shades smoothly and adds the rim, the other snaps to steps, and each then
 * mixes back toward plain albedo by glow.
 */
#include "tools/content/Lighting.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

const Vec3 kKeyLight = Normalized({-0.45f, 0.62f, -0.64f});
const Vec3 kFillLight = Normalized({0.85f, 0.05f, -0.5f});
const Vec3 kTowardCamera{0.0f, 0.0f, -1.0f};
constexpr Rgb kRimColour{0.55f, 0.62f, 0.95f};

constexpr float kAmbient = 0.30f;
constexpr float kKey = 0.86f;
constexpr float kFill = 0.22f;
constexpr float kLowest = kAmbient;
constexpr float kHighest = kAmbient + kKey + 0.5f * kFill;

}  // namespace

float LightIntensity(Vec3 normal) {
  const Vec3 n = Normalized(normal);
  // Half-Lambert wrap keeps the shadow side readable under stage light.
  const float key = std::pow(0.5f * n.dot(kKeyLight) + 0.5f, 2.0f);
  const float fill = std::max(n.dot(kFillLight), 0.0f);
  return kAmbient + kKey * key + kFill * fill;
}

Rgb ShadeSurface(Rgb albedo, Vec3 normal, float glow) {
  const Vec3 n = Normalized(normal);
  // Zero where the surface faces the camera squarely, rising to 0.22 where it is edge-on.
  const float rim = std::pow(1.0f - std::fabs(n.dot(kTowardCamera)), 3.0f) * 0.22f;
  const Rgb lit = albedo * LightIntensity(n) + kRimColour * rim;
  return Mix(lit, albedo, std::clamp(glow, 0.0f, 1.0f));
}

Rgb ShadeBand(Rgb albedo, Vec3 faceNormal, int bands, float glow, int& band) {
  const float t = (LightIntensity(faceNormal) - kLowest) / (kHighest - kLowest);
  // With 4 bands, t = 0.6 gives 2.4 and so band 2, lit at 0.15 + 0.8 * 2 / 3 of the range. The
  // clamp catches t = 1, which would give band 4.
  band = std::clamp(static_cast<int>(t * static_cast<float>(bands)), 0, bands - 1);
  const float steps = static_cast<float>(std::max(bands - 1, 1));
  const float intensity =
      kLowest + (kHighest - kLowest) * (0.15f + 0.8f * static_cast<float>(band) / steps);
  return Mix(albedo * intensity, albedo, std::clamp(glow, 0.0f, 1.0f));
}

}  // namespace content
