/*
 * Steadies a frame's landmarks over time by giving each coordinate a One Euro filter of its own.
 * Apply must see frames in time order, since every filter carries state from the last one; Reset
 * makes the next frame start afresh.
 */
#include "pose/LandmarkSmoothing.h"

namespace pose {

namespace {

// Smoothed picture landmarks: the body's and the two the next region is built from.
constexpr int kSmoothedImageLandmarks = kAlignmentScale + 1;

}  // namespace

LandmarkSmoothing::LandmarkSmoothing(const FilterSettings& settings)
    : image_(3 * kSmoothedImageLandmarks,
             OneEuroFilter(settings.minCutoff, settings.beta, settings.derivativeCutoff)),
      world_(3 * kLandmarkCount,
             OneEuroFilter(settings.minCutoff, settings.beta, settings.derivativeCutoff)) {}

void LandmarkSmoothing::Apply(LandmarkResult& result, float scale, double seconds) {
  const auto smooth = [&](OneEuroFilter& filter, float& value, float unit) {
    // Dividing by unit makes speed relative to body size: 10 pixels per second at scale 200 counts
    // as 0.05. The scale must not be zero.
    value = filter.Filter(value, seconds, 1.0f / unit);
  };
  // Landmarks from index 35 on, and all visibility and presence values, pass through unsmoothed.
  for (int i = 0; i < kSmoothedImageLandmarks; ++i) {
    ImageLandmark& landmark = result.landmarks[i];
    smooth(image_[3 * i], landmark.x, scale);
    smooth(image_[3 * i + 1], landmark.y, scale);
    smooth(image_[3 * i + 2], landmark.z, scale);
  }
  for (int i = 0; i < kLandmarkCount; ++i) {
    WorldLandmark& landmark = result.world[i];
    smooth(world_[3 * i], landmark.x, 1.0f);
    smooth(world_[3 * i + 1], landmark.y, 1.0f);
    smooth(world_[3 * i + 2], landmark.z, 1.0f);
  }
}

void LandmarkSmoothing::Reset() {
  for (OneEuroFilter& filter : image_) filter.Reset();
  for (OneEuroFilter& filter : world_) filter.Reset();
}

}  // namespace pose
