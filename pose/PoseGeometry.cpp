#include "pose/PoseGeometry.h"

#include <cmath>
#include <numbers>

namespace pose {

namespace {

// The region grows by this much around the body so that outstretched limbs stay inside.
constexpr float kRegionScale = 1.25f;

float NormalizeRadians(float angle) {
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  return angle - kTwoPi * std::floor((angle + std::numbers::pi_v<float>) / kTwoPi);
}

}  // namespace

Region RegionFromAlignment(cv::Point2f center, cv::Point2f scalePoint) {
  const cv::Point2f toScale = scalePoint - center;
  const float side = 2.0f * std::hypot(toScale.x, toScale.y) * kRegionScale;
  // The body's up (from the centre toward the scale point) turned to the crop's up.
  const float rotation =
      NormalizeRadians(std::numbers::pi_v<float> / 2.0f - std::atan2(-toScale.y, toScale.x));
  return Region{center.x, center.y, side, side, rotation};
}

cv::Point2f CropToPicture(const Region& region, float cropSize, cv::Point2f cropPoint) {
  const float a = (cropPoint.x / cropSize - 0.5f) * region.width;
  const float b = (cropPoint.y / cropSize - 0.5f) * region.height;
  const float c = std::cos(region.rotation);
  const float s = std::sin(region.rotation);
  return {region.centerX + c * a - s * b, region.centerY + s * a + c * b};
}

cv::Matx23f CropSamplingMatrix(const Region& region, int cropSize) {
  // Continuous crop point u maps to picture point centre + R * (u / size - 1/2) * extent; a
  // pixel index i sits at the continuous point i + 1/2 on both sides.
  const float c = std::cos(region.rotation);
  const float s = std::sin(region.rotation);
  const float sx = region.width / static_cast<float>(cropSize);
  const float sy = region.height / static_cast<float>(cropSize);
  const cv::Point2f origin = CropToPicture(region, static_cast<float>(cropSize), {0.5f, 0.5f});
  return {c * sx, -s * sy, origin.x - 0.5f, s * sx, c * sy, origin.y - 0.5f};
}

WorldLandmark RotateWorld(const Region& region, WorldLandmark landmark) {
  const float c = std::cos(region.rotation);
  const float s = std::sin(region.rotation);
  return {c * landmark.x - s * landmark.y, s * landmark.x + c * landmark.y, landmark.z};
}

}  // namespace pose
