#pragma once
// A joint hierarchy with rest offsets, a pose of it (local rotations and translations), forward
// kinematics, and the interface of a motion that poses a skeleton over time.
#include <string>
#include <string_view>
#include <vector>

#include "replay/Geometry.h"

namespace replay {

struct SkeletonJoint {
  std::string name;
  int parent = -1;     // index of the parent joint, -1 for the root
  Vec3 offset = Vec3::Zero();  // rest position relative to the parent
  bool endSite = false;  // a bone end without a joint of its own
};

// Joints in an order where every parent comes before its children; joint 0 is the root.
struct Skeleton {
  std::vector<SkeletonJoint> joints;

  // Index of the first joint (not end site) with this exact name, or -1.
  int Find(std::string_view name) const;
  // Index of the first child of a joint, or -1.
  int FirstChild(int joint) const;
};

// Local transforms of every joint: the joint's position in its parent's frame and its rotation.
struct SkeletonPose {
  std::vector<Mat3> localRotations;
  std::vector<Vec3> localTranslations;
};

// The rest pose: no rotation, every joint at its offset.
void SetRestPose(const Skeleton& skeleton, SkeletonPose& pose);

// World rotations and positions of every joint of a pose.
void ComputeWorldTransforms(const Skeleton& skeleton, const SkeletonPose& pose,
                            std::vector<Mat3>& worldRotations, std::vector<Vec3>& worldPositions);

// Poses one skeleton over time; its coordinates follow the BVH convention (Y up, the rest pose a
// T-pose facing +Z with the actor's left at +X, the floor at Y = 0).
class MotionClip {
 public:
  virtual ~MotionClip() = default;
  virtual const Skeleton& GetSkeleton() const = 0;
  // Length in seconds of one pass through the motion.
  virtual double Duration() const = 0;
  // The pose at a time within [0, Duration()]; pose vectors must have one entry per joint.
  virtual void Sample(double seconds, SkeletonPose& pose) const = 0;
};

}  // namespace replay
