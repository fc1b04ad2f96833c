#include "camera/LimbDepth.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace camera {
namespace {

using Eigen::Vector3d;

constexpr double kTiny = 1e-9;
// The network's depth is trusted fully once the bone points this far (its sine) toward or away
// from the camera, less below.
constexpr double kSureSine = 0.5;
// A knee or elbow bent less than this (its sine) counts as straight: no limit applies.
constexpr double kStraightSine = 0.17;
// Costs of a place: up to 1 for going against the network, up to kContinuityWeight for turning
// a right angle from the previous picture, kLimitCost for a bend the joint cannot make.
constexpr double kContinuityWeight = 0.7;
constexpr double kLimitCost = 3.0;

double Sine(const Vector3d& bone) {
  const double length = bone.norm();
  return length > kTiny ? bone.z() / length : 0.0;
}

double Angle(const Vector3d& a, const Vector3d& b) {
  const double lengths = a.norm() * b.norm();
  if (!(lengths > kTiny)) return 0.0;
  return std::acos(std::clamp(a.dot(b) / lengths, -1.0, 1.0));
}

double Cost(const Vector3d& bone, const PlaceCues& cues) {
  double cost = 0.0;
  if (cues.networkBone) {
    const double network = Sine(*cues.networkBone);
    const double sureness = std::min(1.0, std::abs(network) / kSureSine);
    cost += sureness * std::abs(Sine(bone) - network);
  }
  if (cues.previousBone) {
    cost += kContinuityWeight * std::min(1.0, Angle(bone, *cues.previousBone) / (0.5 * std::numbers::pi));
  }
  if (cues.allowed && !cues.allowed(bone)) cost += kLimitCost;
  return cost;
}

// The sine of the bend from a to b, signed by the hinge axis.
double Bend(const Vector3d& a, const Vector3d& b, const Vector3d& axis) {
  const double lengths = a.norm() * b.norm();
  if (!(lengths > kTiny)) return 0.0;
  return a.cross(b).dot(axis.normalized()) / lengths;
}

}  // namespace

std::optional<RayPlaces> PlacesOnRay(const Vector3d& parent, const Vector3d& direction, double length) {
  const double squared = direction.squaredNorm();
  if (!(squared > kTiny) || !(direction.z() > 0.0)) return std::nullopt;
  // |t d - p|^2 = L^2: t^2 |d|^2 - 2 t d.p + |p|^2 - L^2 = 0.
  const double along = direction.dot(parent);
  const double discriminant = along * along - squared * (parent.squaredNorm() - length * length);
  RayPlaces places;
  if (discriminant < 0.0) {
    const double t = std::max(0.0, along / squared);
    places.nearer = places.farther = t * direction;
    places.meets = false;
    places.reach = (places.nearer - parent).norm();
    return places;
  }
  const double root = std::sqrt(discriminant);
  const double nearT = std::max(0.0, (along - root) / squared);
  const double farT = std::max(0.0, (along + root) / squared);
  places.nearer = nearT * direction;
  places.farther = farT * direction;
  places.reach = length;
  return places;
}

bool KneeBendsForward(const Vector3d& thigh, const Vector3d& shin, const Vector3d& left) {
  // A shin bent behind the thigh turns about the body's right: thigh x shin points rightward.
  return Bend(thigh, shin, left) > kStraightSine;
}

bool ElbowBendsBackward(const Vector3d& upperArm, const Vector3d& forearm, const Vector3d& back) {
  // The bend's own direction, the forearm's part across the upper arm, pointing behind the body
  // more than the upper arm itself does.
  const double lengths = upperArm.norm() * forearm.norm();
  if (!(lengths > kTiny)) return false;
  const Vector3d along = upperArm.normalized();
  const Vector3d across = forearm.normalized() - forearm.normalized().dot(along) * along;
  if (across.norm() < kStraightSine) return false;
  return across.normalized().dot(back.normalized()) > std::sqrt(0.5);
}

Vector3d ChoosePlace(const Vector3d& parent, const RayPlaces& places, const PlaceCues& cues) {
  if (!places.meets) return places.nearer;
  const double nearer = Cost(places.nearer - parent, cues);
  const double farther = Cost(places.farther - parent, cues);
  return farther < nearer ? places.farther : places.nearer;
}

}  // namespace camera
