#include "tools/content/Skeleton.h"

namespace content {

namespace {

struct JointInfo {
  Joint joint;
  Joint parent;
  const char16_t* name;
};

// In slot order.
constexpr JointInfo kJoints[kJointCount] = {
    {Joint::Torso, Joint::Torso, u"XN_SKEL_TORSO"},
    {Joint::Neck, Joint::Torso, u"XN_SKEL_NECK"},
    {Joint::Head, Joint::Neck, u"XN_SKEL_HEAD"},
    {Joint::LeftShoulder, Joint::Torso, u"XN_SKEL_LEFT_SHOULDER"},
    {Joint::LeftElbow, Joint::LeftShoulder, u"XN_SKEL_LEFT_ELBOW"},
    {Joint::LeftHand, Joint::LeftElbow, u"XN_SKEL_LEFT_HAND"},
    {Joint::RightShoulder, Joint::Torso, u"XN_SKEL_RIGHT_SHOULDER"},
    {Joint::RightElbow, Joint::RightShoulder, u"XN_SKEL_RIGHT_ELBOW"},
    {Joint::RightHand, Joint::RightElbow, u"XN_SKEL_RIGHT_HAND"},
    {Joint::LeftHip, Joint::Torso, u"XN_SKEL_LEFT_HIP"},
    {Joint::LeftKnee, Joint::LeftHip, u"XN_SKEL_LEFT_KNEE"},
    {Joint::LeftFoot, Joint::LeftKnee, u"XN_SKEL_LEFT_FOOT"},
    {Joint::RightHip, Joint::Torso, u"XN_SKEL_RIGHT_HIP"},
    {Joint::RightKnee, Joint::RightHip, u"XN_SKEL_RIGHT_KNEE"},
    {Joint::RightFoot, Joint::RightKnee, u"XN_SKEL_RIGHT_FOOT"},
};

const JointInfo& InfoOf(Joint joint) { return kJoints[SlotOf(joint)]; }

Vec3 BoneSpaceOrigin(Vec3 joint) { return {-joint.x, joint.y, joint.z}; }

}  // namespace

const char16_t* JointBoneName(Joint joint) { return InfoOf(joint).name; }

Joint ParentJoint(Joint joint) { return InfoOf(joint).parent; }

Joint RightTwinOf(Joint leftJoint) {
  switch (leftJoint) {
    case Joint::LeftShoulder: return Joint::RightShoulder;
    case Joint::LeftElbow: return Joint::RightElbow;
    case Joint::LeftHand: return Joint::RightHand;
    case Joint::LeftHip: return Joint::RightHip;
    case Joint::LeftKnee: return Joint::RightKnee;
    case Joint::LeftFoot: return Joint::RightFoot;
    default: return leftJoint;
  }
}

SymmetricLayoutBuilder& SymmetricLayoutBuilder::Centre(Joint joint, Vec3 position) {
  layout_.Set(joint, {0.0f, position.y, position.z});
  return *this;
}

SymmetricLayoutBuilder& SymmetricLayoutBuilder::Left(Joint leftJoint, Vec3 position) {
  layout_.Set(leftJoint, position);
  layout_.Set(RightTwinOf(leftJoint), {-position.x, position.y, position.z});
  return *this;
}

Matrix4 BindWorldOf(Vec3 joint) {
  const Vec3 s = BoneSpaceOrigin(joint);
  return Multiply(Matrix4::Translation(s.x, s.y, s.z), Matrix4::Scaling(-1.0f, 1.0f, 1.0f));
}

Matrix4 BindLocalOf(Vec3 joint, const Vec3* parentJoint) {
  if (parentJoint == nullptr) return BindWorldOf(joint);
  const Vec3 offset = BoneSpaceOrigin(joint) - BoneSpaceOrigin(*parentJoint);
  return Matrix4::Translation(offset.x, offset.y, offset.z);
}

void FillBones(const JointLayout& layout, std::array<ModelFileBone, kMaxBones>& bones) {
  std::array<int, kJointCount> childCounts{};
  for (const JointInfo& info : kJoints) {
    ModelFileBone& bone = bones[static_cast<std::size_t>(SlotOf(info.joint))];
    const Vec3 position = layout.At(info.joint);
    const bool isRoot = info.joint == info.parent;
    const Vec3 parentPosition = layout.At(info.parent);
    bone.present = true;
    bone.index = SlotOf(info.joint);
    bone.name = info.name;
    bone.head = ToFloat3(position);
    bone.bindWorld = BindWorldOf(position);
    bone.bindLocal = BindLocalOf(position, isRoot ? nullptr : &parentPosition);
    if (!isRoot) {
      const std::size_t parentSlot = static_cast<std::size_t>(SlotOf(info.parent));
      ModelFileBone& parent = bones[parentSlot];
      parent.children[static_cast<std::size_t>(childCounts[parentSlot]++)] = bone.index;
    }
  }
}

}  // namespace content
