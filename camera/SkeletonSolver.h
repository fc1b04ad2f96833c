#pragma once
// Turns one picture's landmarks into the fifteen OpenNI joints: the metric landmarks are placed
// at the distance that best fits where the picture shows them, each seen one is moved onto its
// pixel's ray at its placed depth, then joints, orientations and
// confidences follow from the landmarks in the sensor's frame (millimetres, X toward the user's
// left, Y up, Z away; orientations the identity in a T-pose facing the sensor).
#include <Eigen/Core>

#include "camera/Landmarks.h"
#include "camera/Pinhole.h"
#include "nimodule/BodyPose.h"

namespace camera {

// Landmarks at or above this visibility take part in the fit and count as seen.
constexpr double kSeenVisibility = 0.5;

struct SolvedBody {
  nimodule::BodyPose pose;
  float positionConfidence[body::kJointCount] = {};
  float orientationConfidence[body::kJointCount] = {};
};

// The offset, in metres along the picture's axes, that moves the metric landmarks to where the
// camera sees them (least squares over the seen landmarks, weighted by visibility). False when
// fewer than four landmarks are seen or the fit puts the body behind the camera.
bool FitPlacement(const LandmarkFrame& frame, const Pinhole& camera, Eigen::Vector3d& offset);

// False, leaving body unchanged, when nobody is found or the placement cannot be fitted.
bool SolveSkeleton(const LandmarkFrame& frame, const Pinhole& camera, SolvedBody& body);

}  // namespace camera
