#pragma once
// The fifteen tracked joints as bones of the bundled characters.
#include <array>
#include <cstddef>

#include "body/Joints.h"

#include "tools/ModelFileWriter.h"
#include "tools/content/Vec3.h"

namespace content {

using body::Joint;
using body::kJointCount;

// Bone slots: the torso, the natural root, in slot 0 and every parent before its children, so
// the present bones fill slots 0..14 without a gap.
inline constexpr std::array<Joint, kJointCount> kSlotJoints = {
    Joint::Torso,    Joint::Neck,          Joint::Head,       Joint::LeftShoulder, Joint::LeftElbow,
    Joint::LeftHand, Joint::RightShoulder, Joint::RightElbow, Joint::RightHand,    Joint::LeftHip,
    Joint::LeftKnee, Joint::LeftFoot,      Joint::RightHip,   Joint::RightKnee,    Joint::RightFoot,
};

constexpr int SlotOf(Joint joint) {
  for (std::size_t slot = 0; slot < kSlotJoints.size(); ++slot) {
    if (kSlotJoints[slot] == joint) return static_cast<int>(slot);
  }
  return -1;
}

constexpr Joint JointInSlot(int slot) { return kSlotJoints[static_cast<std::size_t>(slot)]; }

constexpr bool ParentsComeFirst() {
  for (Joint joint : kSlotJoints) {
    if (joint != body::ParentOf(joint) && SlotOf(body::ParentOf(joint)) >= SlotOf(joint)) {
      return false;
    }
  }
  return true;
}
static_assert(ParentsComeFirst());

// The bone name of a joint, for example u"XN_SKEL_LEFT_ELBOW".
const char16_t* WideBoneName(Joint joint);

// The joint a joint hangs from; the torso hangs from nothing and answers itself.
constexpr Joint ParentJoint(Joint joint) { return body::ParentOf(joint); }

// The right-side twin of a left joint; joints of the middle answer themselves.
constexpr Joint RightTwinOf(Joint leftJoint) {
  return body::SideOf(leftJoint) == body::Side::Left ? body::TwinOf(leftJoint) : leftJoint;
}

// Joint positions in model space: T-pose facing -z, the character's own left at +x, feet on y = 0.
struct JointLayout {
  static std::array<Vec3, kJointCount> Zeros() {
    std::array<Vec3, kJointCount> zeros;
    zeros.fill(Vec3::Zero());
    return zeros;
  }

  std::array<Vec3, kJointCount> positions = Zeros();

  Vec3 At(Joint joint) const { return positions[static_cast<std::size_t>(SlotOf(joint))]; }
  void Set(Joint joint, Vec3 position) {
    positions[static_cast<std::size_t>(SlotOf(joint))] = position;
  }
};

// A layout that is left-right symmetric: each Set of a left joint also sets its right twin at -x.
class SymmetricLayoutBuilder {
 public:
  SymmetricLayoutBuilder& Centre(Joint joint, Vec3 position);
  SymmetricLayoutBuilder& Left(Joint leftJoint, Vec3 position);
  JointLayout Build() const { return layout_; }

 private:
  JointLayout layout_;
};

// Bone space is model space reflected in x. A bone of a joint at j: bindWorld = T(s) x S with
// s = (-j.x, j.y, j.z) and S = diag(-1, 1, 1, 1).
Matrix4 BindWorldOf(Vec3 joint);

// bindLocal = bindWorld for the root, else T(s_child - s_parent).
Matrix4 BindLocalOf(Vec3 joint, const Vec3* parentJoint);

// Fills the first fifteen bone slots from the layout; the other slots stay absent.
void FillBones(const JointLayout& layout, std::array<ModelFileBone, kMaxBones>& bones);

}  // namespace content
