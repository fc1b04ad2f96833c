/*
 * Copies the pipeline's image and world landmarks into the camera module's form, whether or not a
 * body was found.
 */
#include "camera/PoseLandmarks.h"

namespace camera {

// Landmarks are copied by index, so both sides must have equally many.
static_assert(pose::kLandmarkCount == kLandmarkCount);

LandmarkFrame FromPoseFrame(const pose::PoseFrame& frame) {
  LandmarkFrame landmarks;
  landmarks.found = frame.found;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const pose::ImageLandmark& image = frame.landmarks[static_cast<std::size_t>(i)];
    const pose::WorldLandmark& world = frame.world[static_cast<std::size_t>(i)];
    landmarks.image[i].pixel = {image.x, image.y};
    landmarks.image[i].visibility = image.visibility;
    landmarks.world[i] = {world.x, world.y, world.z};
  }
  return landmarks;
}

}  // namespace camera
