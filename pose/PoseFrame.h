#pragma once
// What the pose pipeline found in one picture.
#include <array>

namespace pose {

// The network's body landmarks: 0 nose; 1-6 eyes; 7, 8 ears; 9, 10 mouth; 11, 12 shoulders;
// 13, 14 elbows; 15, 16 wrists; 17-22 hand points; 23, 24 hips; 25, 26 knees; 27, 28 ankles;
// 29, 30 heels; 31, 32 foot tips. Odd numbers are the person's left.
constexpr int kLandmarkCount = 33;

// A landmark in the picture. x to the right and y down, in pixels of the picture that was
// processed (its top-left pixel's corner is 0, 0). z is depth relative to the hips' midpoint on
// the same scale as x, larger away from the camera. visibility (in view, not hidden) and
// presence (inside the picture) are probabilities 0..1.
struct ImageLandmark {
  float x, y, z, visibility, presence;
};

// A landmark in metres, origin halfway between the hips: x to the picture's right, y down,
// z away from the camera (a right-handed frame).
struct WorldLandmark {
  float x, y, z;
};

// The rotated rectangle of the picture the landmark network looked at: centre and size in
// pixels, rotation in radians (positive turns the picture's x axis toward its y axis, i.e.
// clockwise on screen).
struct Region {
  float centerX, centerY, width, height, rotation;
};

// One picture's result. When found is false, landmarks, world and region hold nothing of use.
struct PoseFrame {
  bool found = false;
  float poseFlag = 0.0f;  // the landmark network's confidence that a person is in the region
  std::array<ImageLandmark, kLandmarkCount> landmarks{};
  std::array<WorldLandmark, kLandmarkCount> world{};
  Region region{};
};

}  // namespace pose
