#include "camera/BodyTracker.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "camera/LimbDepth.h"

namespace camera {
namespace {

using Eigen::Vector3d;

// A length moves this share of the way toward the bone's placed length each picture: up where
// the ray passes outside it, down where the cues keep the bone shorter.
constexpr double kLengthAdaptation = 0.015;
// The previous picture guides the next only when this recent.
constexpr double kContinuitySeconds = 0.25;
// A camera turned more than this from level is taken for a person who was not upright.
constexpr double kLargestTilt = 25.0 * std::numbers::pi / 180.0;
// A thigh, or an upper arm, does not reach further behind the body than this (its sine, against
// the torso's back).
constexpr double kThighBehindSine = 0.6;
constexpr double kUpperArmBehindSine = 0.77;

bool Seen(const LandmarkFrame& frame, int landmark) { return frame.image[landmark].visibility >= kSeenVisibility; }

struct Chain {
  int root, middle, end;
  int endTips[2];  // the points that go with the end: hand or foot
};
constexpr Chain kArms[2] = {{kLeftShoulder, kLeftElbow, kLeftWrist, {kLeftIndex, kLeftPinky}},
                            {kRightShoulder, kRightElbow, kRightWrist, {kRightIndex, kRightPinky}}};
constexpr Chain kLegs[2] = {{kLeftHip, kLeftKnee, kLeftAnkle, {kLeftFootIndex, kLeftHeel}},
                            {kRightHip, kRightKnee, kRightAnkle, {kRightFootIndex, kRightHeel}}};

// The point of a ray from the camera in the plane through from square to normal.
Vector3d InPlaneOnRay(const Vector3d& from, const Vector3d& normal, const Vector3d& ray) {
  const double along = ray.dot(normal);
  if (std::abs(along) < 1e-9) return from;
  return ray * (from.dot(normal) / along);
}

// The width between two points seen at the same depth.
double LengthAcross(const SeenLandmarks& seen, int from, int to, double depth) {
  const Vector3d a = RayThrough(seen.camera, seen.landmarks.image[from].pixel) * depth;
  const Vector3d b = RayThrough(seen.camera, seen.landmarks.image[to].pixel) * depth;
  return (b - a).norm();
}

double TorsoDepth(const LandmarkPoints& points) {
  return 0.25 * (points[kLeftShoulder].z() + points[kRightShoulder].z() + points[kLeftHip].z() + points[kRightHip].z());
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

Vector3d NetworkBone(const LandmarkFrame& frame, int from, int to) {
  const Vector3d d = frame.world[to] - frame.world[from];
  return {d.x(), -d.y(), d.z()};  // the picture's axes to the sensor's
}

// Re-solves a picture whose labels changed: the fit pairs each landmark with its own point.
bool Replace(const LandmarkFrame& frame, SeenLandmarks& seen) {
  Vector3d offset;
  if (!FitPlacement(frame, seen.camera, offset)) return false;
  seen.landmarks = frame;
  seen.offset = offset;
  PlaceLandmarks(frame, seen.camera, offset, seen.points);
  return true;
}

// The labels of a picture of a user facing the camera: left on the picture's right.
void FaceTheCamera(LandmarkFrame& frame) {
  if (frame.image[kLeftShoulder].pixel.x() < frame.image[kRightShoulder].pixel.x()) SwapUpperSides(frame);
  if (frame.image[kLeftHip].pixel.x() < frame.image[kRightHip].pixel.x()) SwapLowerSides(frame);
}

}  // namespace

Eigen::Matrix3d LevelFromUp(const Vector3d& up) {
  if (!(up.norm() > 0.0)) return Eigen::Matrix3d::Identity();
  const Vector3d unit = up.normalized();
  if (std::acos(std::clamp(unit.y(), -1.0, 1.0)) > kLargestTilt) return Eigen::Matrix3d::Identity();
  return Eigen::Quaterniond::FromTwoVectors(unit, Vector3d::UnitY()).toRotationMatrix();
}

void BodyTracker::Measure(const SolvedBody& body) {
  SeenLandmarks seen = body.seen;
  LandmarkFrame frame = seen.landmarks;
  // A picture that hides a limb measures nothing.
  for (const Chain& chain : {kArms[0], kArms[1], kLegs[0], kLegs[1]}) {
    if (!Seen(frame, chain.root) || !Seen(frame, chain.middle) || !Seen(frame, chain.end)) return;
  }
  FaceTheCamera(frame);
  if (!Replace(frame, seen)) return;
  const double depth = TorsoDepth(seen.points);
  const LandmarkPoints& p = seen.points;
  const Vector3d neck = 0.5 * (p[kLeftShoulder] + p[kRightShoulder]);
  const Vector3d hips = 0.5 * (p[kLeftHip] + p[kRightHip]);
  const Vector3d up = (neck - hips).normalized();
  const Vector3d left = (p[kLeftShoulder] - p[kRightShoulder]) + (p[kLeftHip] - p[kRightHip]);
  const Vector3d back = left.cross(up);
  if (!(back.norm() > 0.0)) return;
  // In the pose the limbs lie in the body's frontal plane: each joint where its ray meets the
  // plane through the joint before it.
  auto place = [&](const Vector3d& from, int landmark) {
    return InPlaneOnRay(from, back, RayThrough(seen.camera, frame.image[landmark].pixel));
  };
  BodyMeasures sample;
  for (int side = 0; side < 2; ++side) {
    const Chain& arm = kArms[side];
    const Vector3d elbow = place(p[arm.root], arm.middle);
    sample.upperArm[side] = (elbow - p[arm.root]).norm();
    sample.forearm[side] = (place(elbow, arm.end) - elbow).norm();
    const Chain& leg = kLegs[side];
    const Vector3d knee = place(p[leg.root], leg.middle);
    sample.thigh[side] = (knee - p[leg.root]).norm();
    sample.shin[side] = (place(knee, leg.end) - knee).norm();
  }
  sample.shoulderWidth = LengthAcross(seen, kLeftShoulder, kRightShoulder, depth);
  sample.hipWidth = LengthAcross(seen, kLeftHip, kRightHip, depth);
  samples_.push_back(sample);
  ups_.push_back(up);
}

bool BodyTracker::Calibrate() {
  if (samples_.empty()) return false;
  BodyMeasures measures;
  std::vector<double> values(samples_.size());
  auto median = [&](auto get) {
    for (std::size_t i = 0; i < samples_.size(); ++i) values[i] = get(samples_[i]);
    return Median(values);
  };
  for (int side = 0; side < 2; ++side) {
    measures.upperArm[side] = median([side](const BodyMeasures& m) { return m.upperArm[side]; });
    measures.forearm[side] = median([side](const BodyMeasures& m) { return m.forearm[side]; });
    measures.thigh[side] = median([side](const BodyMeasures& m) { return m.thigh[side]; });
    measures.shin[side] = median([side](const BodyMeasures& m) { return m.shin[side]; });
  }
  measures.shoulderWidth = median([](const BodyMeasures& m) { return m.shoulderWidth; });
  measures.hipWidth = median([](const BodyMeasures& m) { return m.hipWidth; });
  Vector3d up = Vector3d::Zero();
  for (int axis = 0; axis < 3; ++axis) {
    for (std::size_t i = 0; i < ups_.size(); ++i) values[i] = ups_[i][axis];
    up[axis] = Median(values);
  }
  cameraToRoom_ = LevelFromUp(up);
  measures_ = measures;
  facing_.Calibrated();
  smoothing_.Reset();
  previous_.reset();
  samples_.clear();
  ups_.clear();
  return true;
}

void BodyTracker::Reset() {
  samples_.clear();
  ups_.clear();
  measures_.reset();
  cameraToRoom_ = Eigen::Matrix3d::Identity();
  facing_.Calibrated();
  smoothing_.Reset();
  previous_.reset();
}

SolvedBody BodyTracker::Track(const SolvedBody& body, double seconds) {
  if (!measures_) return body;
  BodyMeasures& m = *measures_;
  SeenLandmarks seen = body.seen;
  LandmarkFrame frame = seen.landmarks;
  const double depth = TorsoDepth(seen.points);
  const TorsoWidth widths = WidthOf(frame, seen.camera.focalPixels, depth, m.shoulderWidth, m.hipWidth);
  facing_.Correct(widths, seconds, frame);
  if (!Replace(frame, seen)) return body;
  LandmarkPoints& points = seen.points;

  const Vector3d left = (points[kLeftShoulder] - points[kRightShoulder]) + (points[kLeftHip] - points[kRightHip]);
  const Vector3d up = 0.5 * (points[kLeftShoulder] + points[kRightShoulder] - points[kLeftHip] - points[kRightHip]);
  const Vector3d back = left.cross(up);
  const bool continuing = previous_ && seconds - previousSeconds_ <= kContinuitySeconds && seconds > previousSeconds_;

  auto place = [&](int from, int to, double& length, const std::function<bool(const Vector3d&)>& allowed) {
    if (!Seen(frame, from) || !Seen(frame, to)) return;
    const Vector3d ray = RayThrough(seen.camera, frame.image[to].pixel);
    const std::optional<RayPlaces> places = PlacesOnRay(points[from], ray, length);
    if (!places) return;
    PlaceCues cues;
    cues.networkBone = NetworkBone(frame, from, to);
    if (continuing && Seen(previousFrame_, from) && Seen(previousFrame_, to)) {
      cues.previousBone = (*previous_)[to] - (*previous_)[from];
    }
    cues.allowed = allowed;
    points[to] = ChoosePlace(points[from], ray, length, cues);
    length += kLengthAdaptation * ((points[to] - points[from]).norm() - length);
  };
  auto move = [&](const Chain& chain, const Vector3d& endBefore) {
    for (int tip : chain.endTips) points[tip] += points[chain.end] - endBefore;
  };
  for (int side = 0; side < 2; ++side) {
    const Chain& arm = kArms[side];
    const Vector3d wristBefore = points[arm.end];
    place(arm.root, arm.middle, m.upperArm[side],
          [&](const Vector3d& upper) { return upper.normalized().dot(back.normalized()) < kUpperArmBehindSine; });
    const Vector3d upperArm = points[arm.middle] - points[arm.root];
    place(arm.middle, arm.end, m.forearm[side],
          [&](const Vector3d& forearm) { return !ElbowBendsBackward(upperArm, forearm, back); });
    move(arm, wristBefore);

    const Chain& leg = kLegs[side];
    const Vector3d ankleBefore = points[leg.end];
    place(leg.root, leg.middle, m.thigh[side],
          [&](const Vector3d& thigh) { return thigh.normalized().dot(back.normalized()) < kThighBehindSine; });
    const Vector3d thigh = points[leg.middle] - points[leg.root];
    place(leg.middle, leg.end, m.shin[side],
          [&](const Vector3d& shin) { return !KneeBendsForward(thigh, shin, left); });
    move(leg, ankleBefore);
  }
  previous_ = points;
  previousFrame_ = frame;
  previousSeconds_ = seconds;

  smoothing_.Apply(frame, points, seconds);
  const Vector3d centre = 0.5 * (0.5 * (points[kLeftShoulder] + points[kRightShoulder]) +
                                 0.5 * (points[kLeftHip] + points[kRightHip]));
  for (Vector3d& point : points) point = centre + cameraToRoom_ * (point - centre);

  SolvedBody tracked;
  tracked.seen = seen;
  SkeletonFromPoints(frame, points, tracked);
  return tracked;
}

}  // namespace camera
