#pragma once
// The fifteen tracked joints as bones. Slot order puts the torso, the natural root, in slot 0 and
// every parent before its children, so the present bones fill slots 0..14 without a gap.
#include <array>

#include "tools/ModelFileWriter.h"
#include "tools/content/Vec3.h"

namespace content {

enum class Joint {
  Torso,
  Neck,
  Head,
  LeftShoulder,
  LeftElbow,
  LeftHand,
  RightShoulder,
  RightElbow,
  RightHand,
  LeftHip,
  LeftKnee,
  LeftFoot,
  RightHip,
  RightKnee,
  RightFoot,
};

constexpr int kJointCount = 15;

constexpr int SlotOf(Joint joint) { return static_cast<int>(joint); }

// The bone name of a joint, for example u"XN_SKEL_LEFT_ELBOW".
const char16_t* JointBoneName(Joint joint);

// The joint a joint hangs from; the torso hangs from nothing and answers itself.
Joint ParentJoint(Joint joint);

// The right-side twin of a left joint; joints of the middle answer themselves.
Joint RightTwinOf(Joint leftJoint);

// Joint positions in model space: T-pose facing -z, the character's own left at +x, feet on y = 0.
struct JointLayout {
  std::array<Vec3, kJointCount> positions;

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
