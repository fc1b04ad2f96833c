#pragma once
// Turns one picture's landmarks into the fifteen OpenNI joints: the metric landmarks are placed
// at the distance that best fits where the picture shows them, each seen one is moved onto its
// pixel's ray at its placed depth, then joints, orientations and
// confidences follow from the landmarks in the sensor's frame (millimetres, X toward the user's
// left, Y up, Z away; orientations the identity in a T-pose facing the sensor).
#include <Eigen/Core>
#include <array>

#include "camera/Landmarks.h"
#include "camera/Pinhole.h"
#include "nimodule/BodyPose.h"

namespace camera {

// Landmarks at or above this visibility take part in the fit and count as seen.
constexpr double kSeenVisibility = 0.5;

// Every landmark in the sensor's frame, in millimetres.
using LandmarkPoints = std::array<Eigen::Vector3d, kLandmarkCount>;

// What a skeleton was solved from: the landmarks, the camera, the placement fitted to them and
// the landmarks placed on their rays.
struct SeenLandmarks {
  LandmarkFrame landmarks;
  Pinhole camera;
  Eigen::Vector3d offset = Eigen::Vector3d::Zero();  // metres, as FitPlacement gives it
  LandmarkPoints points;
};

struct SolvedBody {
  nimodule::BodyPose pose;
  float positionConfidence[body::kJointCount] = {};
  float orientationConfidence[body::kJointCount] = {};
  SeenLandmarks seen;
};

// The offset, in metres along the picture's axes, that moves the metric landmarks to where the
// camera sees them (least squares over the seen landmarks, weighted by visibility). False when
// fewer than four landmarks are seen or the fit puts the body behind the camera.
bool FitPlacement(const LandmarkFrame& frame, const Pinhole& camera, Eigen::Vector3d& offset);

// The direction, in the sensor's frame, of the ray through a pixel: its depth (Z) is 1.
Eigen::Vector3d RayThrough(const Pinhole& camera, const Eigen::Vector2d& pixel);

// Each landmark at its fitted place (offset from FitPlacement), a seen one moved onto its
// pixel's ray at that depth.
void PlaceLandmarks(const LandmarkFrame& frame, const Pinhole& camera, const Eigen::Vector3d& offset,
                    LandmarkPoints& points);

// Joints, orientations and confidences from landmarks placed in the sensor's frame; the
// visibilities come from frame. Leaves body.seen alone.
void SkeletonFromPoints(const LandmarkFrame& frame, const LandmarkPoints& points, SolvedBody& body);

// False, leaving body unchanged, when nobody is found or the placement cannot be fitted.
bool SolveSkeleton(const LandmarkFrame& frame, const Pinhole& camera, SolvedBody& body);

}  // namespace camera
