#pragma once
// Draws what a Kinect-like depth sensor would see: a floor and a back wall, and each body as a
// coarse silhouette of capsules between its joints, through a pinhole camera (about 525 pixels
// of focal length at 640x480). Also writes the label map: the user id on the user's pixels.
#include <cstdint>
#include <vector>

#include "nimodule/BodyPose.h"

namespace nimodule {

using Vec3 = Eigen::Vector3d;

constexpr double kFocalLengthAt640 = 525.0;
constexpr double kSensorHeightMm = 1000.0;  // above the floor
constexpr double kBackWallMm = 4000.0;
constexpr std::uint16_t kMaxDepthMm = 10000;

// Horizontal and vertical fields of view in radians of the pinhole camera at a resolution.
void FieldOfView(int width, int height, double& horizontal, double& vertical);

struct LabeledBody {
  const BodyPose* pose = nullptr;  // in the frame the picture is drawn in
  std::uint16_t label = 0;
};

class DepthRenderer {
 public:
  void SetResolution(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Redraws the frame with the given bodies (none for an empty room).
  void Render(const LabeledBody* bodies, int bodyCount);

  const std::vector<std::uint16_t>& Depth() const { return depth_; }
  const std::vector<std::uint16_t>& Labels() const { return labels_; }

  // Where a point in the sensor's frame lands in the picture (column, row).
  void Project(const Vec3& point, double& column, double& row) const;

 private:
  void DrawCapsule(const Vec3& a, const Vec3& b, double radius, std::uint16_t label);

  int width_ = 0;
  int height_ = 0;
  double focal_ = kFocalLengthAt640;
  std::vector<std::uint16_t> background_;
  std::vector<std::uint16_t> depth_;
  std::vector<std::uint16_t> labels_;
};

}  // namespace nimodule
