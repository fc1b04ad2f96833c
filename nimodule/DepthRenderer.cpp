/*
 * Ray casts capsule bodies into a depth picture and a label picture of the same size.
 * SetResolution sizes the buffers and computes the empty room once; Render starts from a copy of
 * that room and hands each body's capsules to DrawCapsule, which keeps the nearest surface at each
 * pixel. SetResolution therefore has to come before Render. Coordinates are millimetres in the
 * sensor's frame, with y up and z away from the camera, while rows count downwards.
 */
#include "nimodule/DepthRenderer.h"

#include <algorithm>
#include <cmath>

namespace nimodule {
namespace {

constexpr double kNearestMm = 200.0;

// Equal joints make a sphere, since the segment between them has no length.
struct Capsule {
  body::Joint from;
  body::Joint to;
  double radius;
};

// The body's coarse shape: torso blocks, limbs, and spheres for head, hands and feet.
const Capsule kCapsules[] = {
    {body::Joint::Head, body::Joint::Head, 105.0},
    {body::Joint::Neck, body::Joint::Head, 55.0},
    {body::Joint::Neck, body::Joint::Torso, 145.0},
    {body::Joint::Torso, body::Joint::LeftHip, 120.0},
    {body::Joint::Torso, body::Joint::RightHip, 120.0},
    {body::Joint::LeftShoulder, body::Joint::RightShoulder, 75.0},
    {body::Joint::LeftHip, body::Joint::RightHip, 95.0},
    {body::Joint::LeftShoulder, body::Joint::LeftElbow, 55.0},
    {body::Joint::LeftElbow, body::Joint::LeftHand, 45.0},
    {body::Joint::LeftHand, body::Joint::LeftHand, 55.0},
    {body::Joint::RightShoulder, body::Joint::RightElbow, 55.0},
    {body::Joint::RightElbow, body::Joint::RightHand, 45.0},
    {body::Joint::RightHand, body::Joint::RightHand, 55.0},
    {body::Joint::LeftHip, body::Joint::LeftKnee, 75.0},
    {body::Joint::LeftKnee, body::Joint::LeftFoot, 55.0},
    {body::Joint::LeftFoot, body::Joint::LeftFoot, 60.0},
    {body::Joint::RightHip, body::Joint::RightKnee, 75.0},
    {body::Joint::RightKnee, body::Joint::RightFoot, 55.0},
    {body::Joint::RightFoot, body::Joint::RightFoot, 60.0},
};

}  // namespace

void FieldOfView(int width, int height, double& horizontal, double& vertical) {
  // The focal length scales with the width, so the horizontal angle is the same at every width. At
  // 640x480 the angles are about 1.09 and 0.86 radians.
  const double focal = kFocalLengthAt640 * width / 640.0;
  horizontal = 2.0 * std::atan(width / 2.0 / focal);
  vertical = 2.0 * std::atan(height / 2.0 / focal);
}

void DepthRenderer::SetResolution(int width, int height) {
  width_ = width;
  height_ = height;
  focal_ = kFocalLengthAt640 * width / 640.0;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  background_.assign(pixels, 0);
  depth_.assign(pixels, 0);
  labels_.assign(pixels, 0);
  // The back wall, and the floor where a pixel's ray meets it before the wall.
  for (int row = 0; row < height; ++row) {
    // The slope of the ray through the pixel's centre, positive above the horizon. Depth is
    // measured along z, so a whole row shares one value.
    const double rayY = (height / 2.0 - (row + 0.5)) / focal_;
    double depth = kBackWallMm;
    // Only rays that point down meet the floor. At 640x480 the last row has slope -239.5 / 525 and
    // sees the floor at 2192 mm; from row 370 upwards the wall at 4000 mm is nearer.
    if (rayY < 0.0) depth = std::min(depth, kSensorHeightMm / -rayY);
    const auto value = static_cast<std::uint16_t>(std::lround(std::min<double>(depth, kMaxDepthMm)));
    std::fill_n(background_.begin() + static_cast<std::ptrdiff_t>(row) * width, width, value);
  }
}

void DepthRenderer::Project(const Vec3& point, double& column, double& row) const {
  // The point's z must not be zero; DrawCapsule raises it to kNearestMm first. At 640x480 a point
  // 100 mm to the side and 2000 mm away lands at column 320 + 525 * 100 / 2000 = 346.25.
  column = width_ / 2.0 + focal_ * point.x() / point.z();
  row = height_ / 2.0 - focal_ * point.y() / point.z();
}

void DepthRenderer::Render(const LabeledBody* bodies, int bodyCount) {
  depth_ = background_;
  std::fill(labels_.begin(), labels_.end(), 0);
  for (int i = 0; i < bodyCount; ++i) {
    const BodyPose& pose = *bodies[i].pose;
    for (const Capsule& capsule : kCapsules) {
      DrawCapsule(pose[capsule.from].position, pose[capsule.to].position, capsule.radius,
                  bodies[i].label);
    }
  }
}

void DepthRenderer::DrawCapsule(const Vec3& a, const Vec3& b, double radius, std::uint16_t label) {
  const double nearest = std::min(a.z(), b.z()) - radius;
  if (std::max(a.z(), b.z()) < kNearestMm) return;
  // The radius in pixels at the capsule's nearest depth, where it looks largest. A radius of 105
  // mm around a joint at 2000 mm gives 525 * 105 / 1895, about 29 pixels.
  const double reach = focal_ * radius / std::max(nearest, kNearestMm);
  double columnA, rowA, columnB, rowB;
  Project({a.x(), a.y(), std::max(a.z(), kNearestMm)}, columnA, rowA);
  Project({b.x(), b.y(), std::max(b.z(), kNearestMm)}, columnB, rowB);
  // Clamped before converting, so that a joint far outside the picture cannot overflow an int.
  const auto clampColumn = [this](double column) {
    return static_cast<int>(std::clamp(column, 0.0, static_cast<double>(width_ - 1)));
  };
  const auto clampRow = [this](double row) {
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(height_ - 1)));
  };
  const int left = clampColumn(std::floor(std::min(columnA, columnB) - reach));
  const int right = clampColumn(std::ceil(std::max(columnA, columnB) + reach));
  const int top = clampRow(std::floor(std::min(rowA, rowB) - reach));
  const int bottom = clampRow(std::ceil(std::max(rowA, rowB) + reach));
  // Tests the unclamped values, because clamping turns a capsule beyond the edge into a box on the
  // edge itself.
  if (std::min(columnA, columnB) - reach > width_ || std::max(columnA, columnB) + reach < 0.0 ||
      std::min(rowA, rowB) - reach > height_ || std::max(rowA, rowB) + reach < 0.0) {
    return;  // wholly outside the picture
  }

  const Vec3 axis = b - a;
  const double axisLength2 = axis.dot(axis);
  const double axisA = axis.dot(a);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      // With z set to 1, a distance t along the ray is also the depth in millimetres.
      const Vec3 ray{(column + 0.5 - width_ / 2.0) / focal_, (height_ / 2.0 - (row + 0.5)) / focal_, 1.0};
      const double ray2 = ray.dot(ray);
      // Closest point of the segment to the ray's line, then of the ray to that point.
      double along = 0.0;
      if (axisLength2 > 0.0) {
        const double rayAxis = ray.dot(axis);
        const double denominator = ray2 * axisLength2 - rayAxis * rayAxis;
        // A ray almost parallel to the axis would divide by nearly zero; along then stays 0 and
        // joint a stands in for the segment.
        if (denominator > 1e-12) {
          along = (rayAxis * ray.dot(a) - ray2 * axisA) / denominator;
        }
        // Limiting the point to the segment gives the capsule its round ends. The ray's own
        // closest point is worked out afterwards, from the limited one.
        along = std::clamp(along, 0.0, 1.0);
      }
      const Vec3 onSegment = a + axis * along;
      const double t = onSegment.dot(ray) / ray2;
      if (t <= 0.0) continue;
      const Vec3 miss = ray * t - onSegment;
      const double distance2 = miss.dot(miss);
      if (distance2 >= radius * radius) continue;
      // The ray enters the capsule a half chord before its closest approach.
      const double entry = t - std::sqrt((radius * radius - distance2) / ray2);
      const double z = entry * ray.z();
      if (z < kNearestMm) continue;
      const std::size_t pixel = static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                                static_cast<std::size_t>(column);
      const auto depth = static_cast<std::uint16_t>(std::lround(std::min<double>(z, kMaxDepthMm)));
      // Depth and label change together, so a label belongs to the body seen at that pixel. At
      // equal depth the one drawn first stays.
      if (depth < depth_[pixel]) {
        depth_[pixel] = depth;
        labels_[pixel] = label;
      }
    }
  }
}

}  // namespace nimodule
