/*
 * Turns joint positions in model space into the bone records of a model file. A layout is built
 * from centre and left joints, with the right side mirrored, and FillBones then walks the slots
 * and derives each bone's name, matrices and child links. Both bind matrices go through the same
 * reflection in x, so they agree on the side a bone lies on.
 */
#include "tools/content/Skeleton.h"

#include <string>
#include <string_view>

namespace content {

namespace {

Vec3 BoneSpaceOrigin(Vec3 joint) { return {-joint.x(), joint.y(), joint.z()}; }

}  // namespace

const char16_t* WideBoneName(Joint joint) {
  // The names are ASCII: widened once, kept for the life of the program.
  static const std::array<std::u16string, kJointCount> names = [] {
    std::array<std::u16string, kJointCount> wide;
    for (Joint each : body::kAllJoints) {
      const std::string_view name = body::JointBoneName(each);
      wide[static_cast<std::size_t>(body::IndexOf(each))].assign(name.begin(), name.end());
    }
    return wide;
  }();
  return names[static_cast<std::size_t>(body::IndexOf(joint))].c_str();
}

// Any x passed in is dropped, which holds middle joints on the plane of symmetry.
SymmetricLayoutBuilder& SymmetricLayoutBuilder::Centre(Joint joint, Vec3 position) {
  layout_.Set(joint, {0.0f, position.y(), position.z()});
  return *this;
}

// Needs a left joint: a middle joint is its own twin, so the second Set would overwrite the first
// with x negated.
SymmetricLayoutBuilder& SymmetricLayoutBuilder::Left(Joint leftJoint, Vec3 position) {
  layout_.Set(leftJoint, position);
  layout_.Set(RightTwinOf(leftJoint), {-position.x(), position.y(), position.z()});
  return *this;
}

Matrix4 BindWorldOf(Vec3 joint) {
  const Vec3 s = BoneSpaceOrigin(joint);
  return Multiply(Matrix4::Translation(s.x(), s.y(), s.z()), Matrix4::Scaling(-1.0f, 1.0f, 1.0f));
}

Matrix4 BindLocalOf(Vec3 joint, const Vec3* parentJoint) {
  if (parentJoint == nullptr) return BindWorldOf(joint);
  // For a left elbow at x = 24.5 under a shoulder at 12.5, the offset is -24.5 + 12.5 = -12.
  const Vec3 offset = BoneSpaceOrigin(joint) - BoneSpaceOrigin(*parentJoint);
  return Matrix4::Translation(offset.x(), offset.y(), offset.z());
}

void FillBones(const JointLayout& layout, std::array<ModelFileBone, kMaxBones>& bones) {
  // Counts the children linked so far per parent slot, giving the next free place in that parent's
  // list.
  std::array<int, kJointCount> childCounts{};
  for (std::size_t slot = 0; slot < kSlotJoints.size(); ++slot) {
    const Joint joint = kSlotJoints[slot];
    const Joint parentJoint = ParentJoint(joint);
    ModelFileBone& bone = bones[slot];
    const Vec3 position = layout.At(joint);
    // The root answers itself as parent; without this test it would be listed as its own child.
    const bool isRoot = joint == parentJoint;
    const Vec3 parentPosition = layout.At(parentJoint);
    bone.present = true;
    bone.index = SlotOf(joint);
    bone.name = WideBoneName(joint);
    bone.head = ToFloat3(position);
    bone.bindWorld = BindWorldOf(position);
    bone.bindLocal = BindLocalOf(position, isRoot ? nullptr : &parentPosition);
    if (!isRoot) {
      const std::size_t parentSlot = static_cast<std::size_t>(SlotOf(parentJoint));
      ModelFileBone& parent = bones[parentSlot];
      parent.children[static_cast<std::size_t>(childCounts[parentSlot]++)] = bone.index;
    }
  }
}

}  // namespace content
