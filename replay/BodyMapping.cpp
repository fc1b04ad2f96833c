#include "replay/BodyMapping.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace replay {

namespace {

struct JointRule {
  BodyJoint joint;
  std::initializer_list<std::string_view> names;  // in order of preference
  Vec3 canonicalDirection;  // the bone in a T-pose facing +Z, BVH coordinates
};

const Vec3 kUp{0, 1, 0};
const Vec3 kDown{0, -1, 0};
const Vec3 kLeft{1, 0, 0};
const Vec3 kRight{-1, 0, 0};
const Vec3 kForward{0, 0, 1};

const JointRule kRules[kBodyJointCount] = {
    {BodyJoint::Head, {"Head"}, kUp},
    {BodyJoint::Neck, {"Neck1", "Neck"}, kUp},
    {BodyJoint::Torso, {"Spine", "Ab", "Spine1", "Chest"}, kUp},
    {BodyJoint::LeftShoulder, {"LeftArm", "LeftUpArm", "LeftShoulder"}, kLeft},
    {BodyJoint::LeftElbow, {"LeftForeArm", "LeftLowArm", "LeftElbow"}, kLeft},
    {BodyJoint::LeftHand, {"LeftHand", "LeftWrist"}, kLeft},
    {BodyJoint::RightShoulder, {"RightArm", "RightUpArm", "RightShoulder"}, kRight},
    {BodyJoint::RightElbow, {"RightForeArm", "RightLowArm", "RightElbow"}, kRight},
    {BodyJoint::RightHand, {"RightHand", "RightWrist"}, kRight},
    {BodyJoint::LeftHip, {"LeftUpLeg", "LeftHip", "LeftThigh"}, kDown},
    {BodyJoint::LeftKnee, {"LeftLeg", "LeftLowLeg", "LeftKnee", "LeftShin"}, kDown},
    {BodyJoint::LeftFoot, {"LeftFoot", "LeftAnkle"}, kForward},
    {BodyJoint::RightHip, {"RightUpLeg", "RightHip", "RightThigh"}, kDown},
    {BodyJoint::RightKnee, {"RightLeg", "RightLowLeg", "RightKnee", "RightShin"}, kDown},
    {BodyJoint::RightFoot, {"RightFoot", "RightAnkle"}, kForward},
};

constexpr double kMinimumBoneLength = 1e-6;

// The first descendant along first children that lies away from the joint; -1 when none.
int BoneEnd(const Skeleton& skeleton, const std::vector<Vec3>& rest, int joint) {
  int child = skeleton.FirstChild(joint);
  while (child >= 0) {
    const Vec3 bone = rest[static_cast<std::size_t>(child)] - rest[static_cast<std::size_t>(joint)];
    if (Length(bone) > kMinimumBoneLength) return child;
    child = skeleton.FirstChild(child);
  }
  return -1;
}

std::string NameList(std::initializer_list<std::string_view> names) {
  std::string list;
  for (std::string_view name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace

bool BodyMapper::Init(const Skeleton& skeleton, const SkeletonPose& start,
                      const BodyPlacement& placement, std::string& error) {
  skeleton_ = &skeleton;
  placement_ = placement;

  SkeletonPose rest;
  SetRestPose(skeleton, rest);
  std::vector<Mat3> restRotations;
  std::vector<Vec3> restPositions;
  ComputeWorldTransforms(skeleton, rest, restRotations, restPositions);

  for (const JointRule& rule : kRules) {
    Source& source = sources_[static_cast<int>(rule.joint)];
    source = Source{};
    for (std::string_view name : rule.names) {
      source.joint = skeleton.Find(name);
      if (source.joint >= 0) break;
    }
    if (source.joint < 0) {
      error = std::string("no joint for ") + kBodyJointNames[static_cast<int>(rule.joint)] +
              " (looked for " + NameList(rule.names) + ")";
      return false;
    }
    source.child = BoneEnd(skeleton, restPositions, source.joint);
    if (source.child >= 0) {
      const Vec3 bone = restPositions[static_cast<std::size_t>(source.child)] -
                        restPositions[static_cast<std::size_t>(source.joint)];
      source.restAlignment = RotationBetween(rule.canonicalDirection, bone * (1.0 / Length(bone)));
    }
  }

  double lowest = restPositions[0].y, highest = restPositions[0].y;
  for (const Vec3& position : restPositions) {
    lowest = std::min(lowest, position.y);
    highest = std::max(highest, position.y);
  }
  if (!(highest - lowest > kMinimumBoneLength)) {
    error = "the skeleton has no height";
    return false;
  }
  scale_ = placement.heightMm / (highest - lowest);

  ComputeWorldTransforms(skeleton, start, worldRotations_, worldPositions_);
  startRoot_ = worldPositions_[0];
  return true;
}

Vec3 BodyMapper::ToSensor(Vec3 bvh) const {
  return {(bvh.x - startRoot_.x) * scale_ + placement_.sideMm, placement_.floorY + bvh.y * scale_,
          placement_.distanceMm - (bvh.z - startRoot_.z) * scale_};
}

void BodyMapper::Map(const SkeletonPose& pose, BodyPose& body) {
  ComputeWorldTransforms(*skeleton_, pose, worldRotations_, worldPositions_);
  for (int i = 0; i < kBodyJointCount; ++i) {
    const Source& source = sources_[i];
    const std::size_t joint = static_cast<std::size_t>(source.joint);
    body.joints[i].position = ToSensor(worldPositions_[joint]);
    body.joints[i].orientation = ReflectAcross(worldRotations_[joint] * source.restAlignment, 2);
  }
  // Where OpenNI puts these joints: the head's middle, the neck between the shoulders, the torso
  // halfway from there to the hips.
  const Source& head = sources_[static_cast<int>(BodyJoint::Head)];
  if (head.child >= 0) {
    body[BodyJoint::Head].position =
        ToSensor(Midpoint(worldPositions_[static_cast<std::size_t>(head.joint)],
                          worldPositions_[static_cast<std::size_t>(head.child)]));
  }
  const Vec3 neck = Midpoint(body[BodyJoint::LeftShoulder].position,
                             body[BodyJoint::RightShoulder].position);
  const Vec3 hips = Midpoint(body[BodyJoint::LeftHip].position, body[BodyJoint::RightHip].position);
  body[BodyJoint::Neck].position = neck;
  body[BodyJoint::Torso].position = Midpoint(neck, hips);
}

}  // namespace replay
