#include "camera/LimbDepth.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>

namespace camera {
namespace {

using Eigen::Vector3d;

constexpr double kTiny = 1e-9;
// How surely each cue knows the bone's slant: the length as a share of itself, the sine of the
// slant for the network and for the previous picture; a bend the joint cannot make costs as much
// as being kLimitSpread of these off. The network and the previous picture are sometimes plainly
// wrong: neither costs more than being kMostSpreads off.
constexpr double kLengthSpread = 0.1;
constexpr double kNetworkSpread = 0.35;
constexpr double kContinuitySpread = 0.4;
constexpr double kLimitSpread = 4.0;
constexpr double kMostSpreads = 2.0;
constexpr int kSlantSteps = 100;  // each way from across the view
// A knee or elbow bent less than this (its sine) counts as straight: no limit applies.
constexpr double kStraightSine = 0.17;

double Sine(const Vector3d& bone) {
  const double length = bone.norm();
  return length > kTiny ? bone.z() / length : 0.0;
}

double Squared(double value) { return value * value; }

double Bounded(double spreads) { return std::min(Squared(spreads), Squared(kMostSpreads)); }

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

Vector3d ChoosePlace(const Vector3d& parent, const Vector3d& direction, double length, const PlaceCues& cues) {
  const std::optional<RayPlaces> places = PlacesOnRay(parent, direction, length);
  if (!places) return parent;
  if (!(length > kTiny)) return places->nearer;
  const double network = cues.networkBone ? Sine(*cues.networkBone) : 0.0;
  const double previous = cues.previousBone ? Sine(*cues.previousBone) : 0.0;
  Vector3d best = places->nearer;
  double bestCost = std::numeric_limits<double>::infinity();
  for (int step = -kSlantSteps; step <= kSlantSteps; ++step) {
    const double depth = parent.z() + length * step / kSlantSteps;
    if (!(depth > kTiny)) continue;
    const Vector3d point = direction * (depth / direction.z());
    const Vector3d bone = point - parent;
    const double slant = Sine(bone);
    double cost = Squared((bone.norm() - length) / (kLengthSpread * length));
    if (cues.networkBone) cost += Bounded((slant - network) / kNetworkSpread);
    if (cues.previousBone) cost += Bounded((slant - previous) / kContinuitySpread);
    if (cues.allowed && !cues.allowed(bone)) cost += Squared(kLimitSpread);
    if (cost < bestCost) {
      bestCost = cost;
      best = point;
    }
  }
  return best;
}

}  // namespace camera
