#pragma once
// Bodies in chosen arm poses for the pose and flow tests: the replay module's T-pose with the
// arms moved in the body's frontal plane, then the whole body turned.
#include <cmath>
#include <string>

#include "camera/SkeletonSolver.h"
#include "camera/testing/BodyLandmarks.h"
#include "replay/testing/TestMotions.h"

namespace camera {

struct ArmPose {
  double upperArmRaise = 0;   // degrees above the horizontal, in the frontal plane
  double forearmRaise = 90;   // degrees of the forearm above the horizontal (90: straight up)
  double forearmForward = 0;  // degrees of the forearm leaning toward the camera
  double upperArmForward = 0;  // degrees of the upper arm turned toward the camera
};

inline nimodule::BodyPose PosedBody(const ArmPose& left, const ArmPose& right, double turnDegrees = 0,
                                  double leanDegrees = 0) {
  ClipBodies clip;
  std::string error;
  clip.LoadText(replay::TPoseBvh(), error);
  nimodule::BodyPose body = clip.At(0.0);
  using body::Joint;
  auto place = [&](Joint shoulder, Joint elbow, Joint hand, const ArmPose& arm, double outward) {
    const double upper = (body[elbow].position - body[shoulder].position).norm();
    const double fore = (body[hand].position - body[elbow].position).norm();
    const double a = replay::Radians(arm.upperArmRaise), f = replay::Radians(arm.forearmRaise);
    const double forward = replay::Radians(arm.forearmForward), upperForward = replay::Radians(arm.upperArmForward);
    body[elbow].position =
        body[shoulder].position +
        replay::Vec3(outward * std::cos(a) * std::cos(upperForward), std::sin(a) * std::cos(upperForward),
                     -std::sin(upperForward)) * upper;
    const replay::Vec3 direction{outward * std::cos(f) * std::cos(forward), std::sin(f) * std::cos(forward),
                                 -std::sin(forward)};
    body[hand].position = body[elbow].position + direction * fore;
  };
  place(Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, left, 1.0);
  place(Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, right, -1.0);
  // Turn about the torso: about Y (facing aside), then about Z (leaning sideways).
  const replay::Mat3 turn = replay::RotationZ(replay::Radians(leanDegrees)) * replay::RotationY(replay::Radians(turnDegrees));
  const replay::Vec3 centre = body[Joint::Torso].position;
  for (nimodule::JointState& joint : body.joints) {
    joint.position = centre + turn * (joint.position - centre);
    joint.orientation = turn * joint.orientation;
  }
  return body;
}

inline SolvedBody SolvedFrom(const nimodule::BodyPose& body) {
  SolvedBody solved;
  SolveSkeleton(LandmarksOfBody(body, ReplaySensorCamera()), ReplaySensorCamera(), solved);
  return solved;
}

}  // namespace camera
