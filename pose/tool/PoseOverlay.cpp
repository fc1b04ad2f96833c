/*
 * Paints a pose onto a BGR copy of the picture, leaving the caller's pixels alone. The region goes
 * first, then the bones, then the landmarks, so the joints stay visible on top. Pose coordinates
 * are continuous while OpenCV draws at pixel indices, so everything is shifted by half a pixel on
 * the way.
 */
#include "pose/tool/PoseOverlay.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "pose/LandmarkNames.h"

namespace pose {

namespace {

// Channels are in OpenCV's order: blue, green, red.
const cv::Scalar kLeft(0, 140, 255);
const cv::Scalar kRight(255, 120, 0);
const cv::Scalar kMiddle(220, 220, 220);
const cv::Scalar kRegion(0, 220, 0);

// Landmarks 1-32 alternate sides from the ears on (odd: left); the face's are by number.
cv::Scalar SideColour(int landmark) {
  if (landmark == 0) return kMiddle;
  // In the face, 1-3, 7 and 9 are left and 4-6, 8 and 10 right; from 11 on parity decides, so 11
  // is left and 12 right.
  if (landmark <= 3 || landmark == 7 || landmark == 9) return kLeft;
  if (landmark <= 10) return kRight;
  return landmark % 2 == 1 ? kLeft : kRight;
}

// The centre of pixel 10 lies at 10.5, which becomes index 10.
cv::Point ToPixel(const ImageLandmark& landmark) {
  return {static_cast<int>(std::lround(landmark.x - 0.5f)),
          static_cast<int>(std::lround(landmark.y - 0.5f))};
}

}  // namespace

cv::Mat DrawOverlay(const cv::Mat& picture, const PoseFrame& pose) {
  cv::Mat canvas;
  if (picture.channels() == 1) {
    cv::cvtColor(picture, canvas, cv::COLOR_GRAY2BGR);
  } else if (picture.channels() == 4) {
    cv::cvtColor(picture, canvas, cv::COLOR_BGRA2BGR);
  } else {
    canvas = picture.clone();
  }
  if (!pose.found) return canvas;
  const int thickness = std::max(1, std::min(canvas.cols, canvas.rows) / 250);

  const Region& r = pose.region;
  cv::Point2f corners[4];
  // RotatedRect takes degrees, while the region's rotation is in radians.
  cv::RotatedRect({r.centerX - 0.5f, r.centerY - 0.5f}, {r.width, r.height},
                  r.rotation * 180.0f / static_cast<float>(CV_PI))
      .points(corners);
  for (int i = 0; i < 4; ++i) cv::line(canvas, corners[i], corners[(i + 1) % 4], kRegion, thickness);

  for (const auto& [from, to] : kBones) {
    // A bone between the sides, such as one from 11 to 12, belongs to neither and is drawn grey.
    const cv::Scalar colour = SideColour(from) == SideColour(to) ? SideColour(to) : kMiddle;
    cv::line(canvas, ToPixel(pose.landmarks[from]), ToPixel(pose.landmarks[to]), colour,
             thickness, cv::LINE_AA);
  }
  for (int i = 0; i < kLandmarkCount; ++i) {
    const bool visible = pose.landmarks[i].visibility >= 0.5f;
    cv::circle(canvas, ToPixel(pose.landmarks[i]), 2 * thickness + 1, SideColour(i),
               visible ? cv::FILLED : thickness, cv::LINE_AA);
  }
  return canvas;
}

}  // namespace pose
