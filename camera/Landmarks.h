#pragma once
// What the pose network tells about one picture, in the form the camera module works on: the 33
// body landmarks in pixels with their visibility, and the same landmarks in metres around the
// point between the hips, axes along the picture's (x right, y down, z away from the camera).
#include <Eigen/Core>

namespace camera {

constexpr int kLandmarkCount = 33;

// The network's landmark numbering; odd numbers are the person's left.
enum Landmark : int {
  kNose = 0,
  kLeftEar = 7,
  kRightEar = 8,
  kLeftShoulder = 11,
  kRightShoulder = 12,
  kLeftElbow = 13,
  kRightElbow = 14,
  kLeftWrist = 15,
  kRightWrist = 16,
  kLeftPinky = 17,
  kRightPinky = 18,
  kLeftIndex = 19,
  kRightIndex = 20,
  kLeftHip = 23,
  kRightHip = 24,
  kLeftKnee = 25,
  kRightKnee = 26,
  kLeftAnkle = 27,
  kRightAnkle = 28,
  kLeftHeel = 29,
  kRightHeel = 30,
  kLeftFootIndex = 31,
  kRightFootIndex = 32,
};

struct ImageLandmark {
  Eigen::Vector2d pixel = Eigen::Vector2d::Zero();
  double visibility = 0.0;  // 0..1: how likely the point is in view and not hidden
};

struct LandmarkFrame {
  bool found = false;
  ImageLandmark image[kLandmarkCount];
  Eigen::Vector3d world[kLandmarkCount];  // metres

  LandmarkFrame() {
    for (Eigen::Vector3d& point : world) point.setZero();
  }
};

}  // namespace camera
