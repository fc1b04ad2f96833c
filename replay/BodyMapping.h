#pragma once
// Maps a motion skeleton in the BVH convention onto the fifteen OpenNI joints: finds each joint
// by its usual names, scales the body to a height, places it in front of the sensor and turns
// BVH coordinates into the sensor's: (x, y, z) becomes (x, y, -z) and a rotation Q becomes
// F Q F with F = diag(1, 1, -1).
#include <string>
#include <vector>

#include "nimodule/BodyPose.h"
#include "replay/Skeleton.h"

namespace replay {

using nimodule::BodyPose;
using nimodule::JointState;

struct BodyPlacement {
  double heightMm = 1700.0;    // the rest pose's height after scaling
  double distanceMm = 2000.0;  // sensor to the body at the motion's start
  double floorY = -1000.0;     // the floor in sensor coordinates (the sensor 1 m above it)
  double sideMm = 0.0;         // extra offset along X
};

class BodyMapper {
 public:
  // Resolves the joints. start is the motion's first pose, whose root is put straight in front of
  // the sensor. Fails with a message naming a body joint that has no match.
  bool Init(const Skeleton& skeleton, const SkeletonPose& start, const BodyPlacement& placement,
            std::string& error);

  void Map(const SkeletonPose& pose, BodyPose& mapped);

  double Scale() const { return scale_; }

 private:
  struct Source {
    int joint = -1;           // skeleton joint whose world rotation turns the bone
    int child = -1;           // first child at some distance, for the head's position
    Mat3 restAlignment = Mat3::Identity();  // canonical bone direction to the rest bone direction
  };

  Vec3 ToSensor(const Vec3& bvhPosition) const;

  const Skeleton* skeleton_ = nullptr;
  Source sources_[body::kJointCount];
  BodyPlacement placement_;
  double scale_ = 1.0;
  Vec3 startRoot_ = Vec3::Zero();
  std::vector<Mat3> worldRotations_;
  std::vector<Vec3> worldPositions_;
};

}  // namespace replay
