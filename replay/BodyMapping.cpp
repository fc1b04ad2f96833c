/*
 * Turns poses of a skeleton with named joints into body poses in sensor coordinates. Setup finds a
 * source joint for each body joint, measures the rest pose for bone alignments and scale, and
 * records where the root stands in the start pose. After that, each pose is expanded to world
 * transforms, the body joints take their source joints' positions and rotations, and the head,
 * neck and torso positions are reworked from midpoints. Setup must succeed before a pose is
 * mapped, and the skeleton is held by pointer, so it must outlive the mapping.
 */
#include "replay/BodyMapping.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace replay {

namespace {

struct JointRule {
  body::Joint joint;
  std::initializer_list<std::string_view> names;  // in order of preference
  Vec3 canonicalDirection;  // the bone in a T-pose facing +Z, BVH coordinates
};

const Vec3 kUp{0, 1, 0};
const Vec3 kDown{0, -1, 0};
const Vec3 kLeft{1, 0, 0};
const Vec3 kRight{-1, 0, 0};
const Vec3 kForward{0, 0, 1};

// The first name found wins: a skeleton with both LeftArm and LeftShoulder uses LeftArm as the
// shoulder.
const JointRule kRules[body::kJointCount] = {
    {body::Joint::Head, {"Head"}, kUp},
    {body::Joint::Neck, {"Neck1", "Neck"}, kUp},
    {body::Joint::Torso, {"Spine", "Ab", "Spine1", "Chest"}, kUp},
    {body::Joint::LeftShoulder, {"LeftArm", "LeftUpArm", "LeftShoulder"}, kLeft},
    {body::Joint::LeftElbow, {"LeftForeArm", "LeftLowArm", "LeftElbow"}, kLeft},
    {body::Joint::LeftHand, {"LeftHand", "LeftWrist"}, kLeft},
    {body::Joint::RightShoulder, {"RightArm", "RightUpArm", "RightShoulder"}, kRight},
    {body::Joint::RightElbow, {"RightForeArm", "RightLowArm", "RightElbow"}, kRight},
    {body::Joint::RightHand, {"RightHand", "RightWrist"}, kRight},
    {body::Joint::LeftHip, {"LeftUpLeg", "LeftHip", "LeftThigh"}, kDown},
    {body::Joint::LeftKnee, {"LeftLeg", "LeftLowLeg", "LeftKnee", "LeftShin"}, kDown},
    {body::Joint::LeftFoot, {"LeftFoot", "LeftAnkle"}, kForward},
    {body::Joint::RightHip, {"RightUpLeg", "RightHip", "RightThigh"}, kDown},
    {body::Joint::RightKnee, {"RightLeg", "RightLowLeg", "RightKnee", "RightShin"}, kDown},
    {body::Joint::RightFoot, {"RightFoot", "RightAnkle"}, kForward},
};

constexpr double kMinimumBoneLength = 1e-6;

// The first descendant along first children that lies away from the joint; -1 when none.
int BoneEnd(const Skeleton& skeleton, const std::vector<Vec3>& rest, int joint) {
  // Joints that coincide with the starting one are passed over, because a bone of no length has no
  // direction to align.
  int child = skeleton.FirstChild(joint);
  while (child >= 0) {
    const Vec3 bone = rest[static_cast<std::size_t>(child)] - rest[static_cast<std::size_t>(joint)];
    if (bone.norm() > kMinimumBoneLength) return child;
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
    // Clears what an earlier Init left, so a joint without a bone end gets the identity alignment.
    source = Source{};
    for (std::string_view name : rule.names) {
      source.joint = skeleton.Find(name);
      if (source.joint >= 0) break;
    }
    if (source.joint < 0) {
      error = "no joint for " + std::string(body::JointSettingsName(rule.joint)) +
              " (looked for " + NameList(rule.names) + ")";
      return false;
    }
    source.child = BoneEnd(skeleton, restPositions, source.joint);
    if (source.child >= 0) {
      const Vec3 bone = restPositions[static_cast<std::size_t>(source.child)] -
                        restPositions[static_cast<std::size_t>(source.joint)];
      // Applied before the world rotation, this carries the canonical direction onto the rest
      // bone, so orientations count from the T-pose even when the skeleton rests in another pose.
      source.restAlignment = RotationBetween(rule.canonicalDirection, bone);
    }
  }

  double lowest = restPositions[0].y(), highest = restPositions[0].y();
  for (const Vec3& position : restPositions) {
    lowest = std::min(lowest, position.y());
    highest = std::max(highest, position.y());
  }
  // Guards the division below; the negated comparison also refuses a NaN height.
  if (!(highest - lowest > kMinimumBoneLength)) {
    error = "the skeleton has no height";
    return false;
  }
  // A skeleton 170 units tall with heightMm 1700 gets a scale of 10.
  scale_ = placement.heightMm / (highest - lowest);

  ComputeWorldTransforms(skeleton, start, worldRotations_, worldPositions_);
  startRoot_ = worldPositions_[0];
  return true;
}

// X and Z are relative to the starting root, but Y is not, so BVH height 0 lands on floorY. With
// scale 10 and distanceMm 2000, a root that moves 10 units toward +Z ends at 2000 - 100 = 1900,
// nearer the sensor.
Vec3 BodyMapper::ToSensor(const Vec3& bvh) const {
  return {(bvh.x() - startRoot_.x()) * scale_ + placement_.sideMm,
          placement_.floorY + bvh.y() * scale_,
          placement_.distanceMm - (bvh.z() - startRoot_.z()) * scale_};
}

void BodyMapper::Map(const SkeletonPose& pose, BodyPose& mapped) {
  ComputeWorldTransforms(*skeleton_, pose, worldRotations_, worldPositions_);
  for (int i = 0; i < body::kJointCount; ++i) {
    const Source& source = sources_[i];
    const std::size_t joint = static_cast<std::size_t>(source.joint);
    mapped.joints[i].position = ToSensor(worldPositions_[joint]);
    // Axis 2 is Z, matching the sign change of Z in ToSensor; positions and orientations must be
    // reflected alike.
    mapped.joints[i].orientation = ReflectAcross(worldRotations_[joint] * source.restAlignment, 2);
  }
  // Where OpenNI puts these joints: the head's middle, the neck between the shoulders, the torso
  // halfway from there to the hips.
  const Source& head = sources_[static_cast<int>(body::Joint::Head)];
  // Without a bone end the head keeps the position of its own joint.
  if (head.child >= 0) {
    mapped[body::Joint::Head].position =
        ToSensor(Midpoint(worldPositions_[static_cast<std::size_t>(head.joint)],
                          worldPositions_[static_cast<std::size_t>(head.child)]));
  }
  // Must follow the loop: it reads the mapped shoulders and hips and replaces the neck and torso
  // positions set there, while their orientations stay.
  const Vec3 neck = Midpoint(mapped[body::Joint::LeftShoulder].position,
                             mapped[body::Joint::RightShoulder].position);
  const Vec3 hips = Midpoint(mapped[body::Joint::LeftHip].position, mapped[body::Joint::RightHip].position);
  mapped[body::Joint::Neck].position = neck;
  mapped[body::Joint::Torso].position = Midpoint(neck, hips);
}

}  // namespace replay
