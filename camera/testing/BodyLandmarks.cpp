/*
 * Turns a posed skeleton into the landmarks a camera would give. Joints supply most points
 * directly, and fixed offsets along the head, hand and foot axes supply the rest. The points are
 * gathered in the sensor's millimetres first, then projected to pixels and also expressed in
 * metres from the middle of the hips. ClipBodies supplies such skeletons from a motion clip, and
 * must be loaded successfully before it is asked for a body or a duration.
 */
#include "camera/testing/BodyLandmarks.h"

#include <Eigen/Core>

namespace camera {
namespace {

using body::Joint;
using Eigen::Vector3d;

Vector3d Position(const nimodule::BodyPose& body, Joint joint) { return body[joint].position; }

// A column of the orientation is one of the joint's own axes, seen in the sensor's frame.
Vector3d Axis(const nimodule::BodyPose& body, Joint joint, int column) { return body[joint].orientation.col(column); }

// Millimetres in the sensor's frame to metres along the picture's axes.
Vector3d ToPicture(const Vector3d& sensor) { return {sensor.x() / 1000, -sensor.y() / 1000, sensor.z() / 1000}; }

}  // namespace

LandmarkFrame LandmarksOfBody(const nimodule::BodyPose& body, const Pinhole& camera, double worldScale) {
  Vector3d sensor[kLandmarkCount];
  const Vector3d head = Position(body, Joint::Head);
  const Vector3d headLeft = Axis(body, Joint::Head, 0);
  const Vector3d headForward = -Axis(body, Joint::Head, 2);
  // One spot 90 mm in front of the head stands for all of these; the ears get their own places
  // afterwards.
  for (int i = 0; i <= 10; ++i) sensor[i] = head + 90 * headForward;  // the face's points
  sensor[kLeftEar] = head + 70 * headLeft;
  sensor[kRightEar] = head - 70 * headLeft;
  struct Limb {
    Joint shoulder, elbow, hand, hip, knee, foot;
    int first;  // the side's shoulder landmark
    double outward;
  };
  const Limb sides[2] = {
      {Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, Joint::LeftHip,
       Joint::LeftKnee, Joint::LeftFoot, kLeftShoulder, 1.0},
      {Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, Joint::RightHip,
       Joint::RightKnee, Joint::RightFoot, kRightShoulder, -1.0},
  };
  for (const Limb& side : sides) {
    // Each right landmark directly follows its left one, so adding s picks the side: the thumbs
    // are 21 and 22.
    const int s = side.first - kLeftShoulder;  // 0 left, 1 right
    sensor[kLeftShoulder + s] = Position(body, side.shoulder);
    sensor[kLeftElbow + s] = Position(body, side.elbow);
    const Vector3d wrist = Position(body, side.hand);
    sensor[kLeftWrist + s] = wrist;
    // The sign makes this axis point away from the body on both sides: taken as it is on the left,
    // negated on the right.
    const Vector3d along = side.outward * Axis(body, side.hand, 0);
    const Vector3d across = Axis(body, side.hand, 2);
    sensor[kLeftPinky + s] = wrist + 80 * along + 20 * across;
    sensor[kLeftIndex + s] = wrist + 80 * along - 20 * across;
    sensor[21 + s] = wrist + 40 * along - 30 * across;  // thumb
    sensor[kLeftHip + s] = Position(body, side.hip);
    sensor[kLeftKnee + s] = Position(body, side.knee);
    const Vector3d ankle = Position(body, side.foot);
    // Forward is the negative third axis, as for the head. Heel and toe points end up 200 mm
    // apart.
    const Vector3d toes = -Axis(body, side.foot, 2);
    sensor[kLeftAnkle + s] = ankle;
    sensor[kLeftHeel + s] = ankle - 50 * toes;
    sensor[kLeftFootIndex + s] = ankle + 150 * toes;
  }

  LandmarkFrame frame;
  frame.found = true;
  // World landmarks are measured from here. ToPicture also turns y downwards: (100, 200, 3000)
  // becomes (0.1, -0.2, 3).
  const Vector3d hips = 0.5 * (ToPicture(sensor[kLeftHip]) + ToPicture(sensor[kRightHip]));
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Vector3d picture = ToPicture(sensor[i]);
    frame.image[i].pixel = camera.Project(picture);
    frame.image[i].visibility = 1.0;
    // The scale touches only the world points: at 1.1, a point 0.5 m from the hips is reported at
    // 0.55 m while its pixel stays put.
    frame.world[i] = worldScale * (picture - hips);
    if (picture.z() <= 0.1) frame.found = false;  // behind the camera: nobody to see
  }
  return frame;
}

bool InView(const LandmarkFrame& frame, int width, int height) {
  if (!frame.found) return false;
  for (const ImageLandmark& landmark : frame.image) {
    const Eigen::Vector2d& p = landmark.pixel;
    // Written as a negated test so that a NaN coordinate also counts as outside. At width 640, x =
    // 640 is already out.
    if (!(p.x() >= 0 && p.y() >= 0 && p.x() < width && p.y() < height)) return false;
  }
  return true;
}

bool ClipBodies::Load(const std::string& bvhFile, std::string& error, double distanceMm) {
  replay::BvhMotion motion;
  return replay::ReadBvhFile(bvhFile, motion, error) && Init(std::move(motion), error, distanceMm);
}

bool ClipBodies::LoadText(const std::string& bvhText, std::string& error, double distanceMm) {
  replay::BvhMotion motion;
  return replay::ParseBvh(bvhText, motion, error) && Init(std::move(motion), error, distanceMm);
}

bool ClipBodies::Init(replay::BvhMotion motion, std::string& error, double distanceMm) {
  clip_ = std::make_unique<replay::BvhClip>(std::move(motion));
  // The pose at time zero is what the mapper is fitted to, so it must be sampled before Init.
  clip_->Sample(0.0, pose_);
  replay::BodyPlacement placement;
  placement.distanceMm = distanceMm;
  return mapper_.Init(clip_->GetSkeleton(), pose_, placement, error);
}

nimodule::BodyPose ClipBodies::At(double seconds) {
  // pose_ is reused as working space, so calls on one object must not overlap.
  clip_->Sample(seconds, pose_);
  nimodule::BodyPose body;
  mapper_.Map(pose_, body);
  return body;
}

}  // namespace camera
