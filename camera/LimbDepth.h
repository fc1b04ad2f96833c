#pragma once
// Depth from a known bone length: a joint seen at a pixel lies on that pixel's ray, at the bone's
// length from the joint before it. The ray meets that sphere twice (nearer to the camera and
// farther), touches it, or passes outside it; the two places are told apart by the network's
// own slant of the bone, by the previous picture's, and by what the joint can do (ChoosePlace).
// Millimetres in the sensor's frame (X toward the user's left, Y up, Z away), the camera at the
// origin.
#include <Eigen/Core>
#include <functional>
#include <optional>

namespace camera {

struct RayPlaces {
  Eigen::Vector3d nearer;  // the two places at the length; the same point when the ray touches
  Eigen::Vector3d farther;
  // Whether the ray comes within the length; when not, both places are the ray's point nearest
  // the parent and reach is that point's distance from it.
  bool meets = true;
  double reach = 0.0;
};

// The places on the ray from the origin along direction (any length) at length from parent;
// empty when the ray points away from the camera's side.
std::optional<RayPlaces> PlacesOnRay(const Eigen::Vector3d& parent, const Eigen::Vector3d& direction, double length);

// The hinges' limits. A knee bends the shin behind the thigh only; an elbow does not bend the
// forearm toward the back of the body beyond what a turned shoulder allows. left and back are the
// torso's own axes.
bool KneeBendsForward(const Eigen::Vector3d& thigh, const Eigen::Vector3d& shin, const Eigen::Vector3d& left);
bool ElbowBendsBackward(const Eigen::Vector3d& upperArm, const Eigen::Vector3d& forearm, const Eigen::Vector3d& back);

// What tells the places along the ray apart, for a joint after parent.
struct PlaceCues {
  // The network's direction of the bone (any length), in the sensor's frame: how far it points
  // toward or away from the camera.
  std::optional<Eigen::Vector3d> networkBone;
  std::optional<Eigen::Vector3d> previousBone;  // the bone's direction in the previous picture
  // False for a bone the joint cannot take (see the limits above); empty: any.
  std::function<bool(const Eigen::Vector3d& bone)> allowed;
};

// The place on the ray to put the joint. Every depth along the ray is weighed by how far its
// point is from the bone's length, how far the bone's slant toward the camera is from the
// network's and from the previous picture's, and whether the joint can bend so: where the ray
// meets the sphere twice the cues choose between the two places, where they lie close together
// (a bone across the camera's view, whose slant a small error in the length changes much) the
// network's slant weighs in, and where the ray passes outside the sphere its nearest point wins.
Eigen::Vector3d ChoosePlace(const Eigen::Vector3d& parent, const Eigen::Vector3d& direction, double length,
                            const PlaceCues& cues);

}  // namespace camera
