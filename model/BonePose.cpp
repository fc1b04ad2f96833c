#include "model/BonePose.h"

// The walks below trust the table: loading has proved that every listed child is a slot 0 to 31
// and that no bone is listed twice or lies on a cycle, so they end within 32 bones.

namespace {

// Calls visit(child) for each entry of the bone's children list, up to the first -1.
template <typename Visit>
void ForEachChild(const Bone& bone, Visit visit) {
  for (std::int32_t child : bone.children) {
    if (child == -1) return;
    visit(bone.table[child]);
  }
}

}  // namespace

Bone* FindParentBone(const Bone& bone) {
  if (bone.index == 0) return nullptr;
  for (int slot = 0; slot < bone.tableSize; ++slot) {
    Bone& entry = bone.table[slot];
    if (!entry.present) return nullptr;
    for (std::int32_t child : entry.children) {
      if (child == -1) break;
      if (child == bone.index) return &entry;
    }
  }
  return nullptr;
}

void PropagatePoseRotation(Bone& bone, const Matrix4& parentRotation) {
  if (!bone.present) return;
  bone.poseWorldRotation = Reorthonormalize(Multiply(bone.poseLocalRotation, parentRotation));
  ForEachChild(bone, [&bone](Bone& child) { PropagatePoseRotation(child, bone.poseWorldRotation); });
}

void SetBoneWorldRotation(Bone& bone, const Matrix4& wantedRotation) {
  const Bone* parent = FindParentBone(bone);
  if (parent == nullptr) {
    // A root keeps the wanted matrix as given; only its accumulated rotation is reduced.
    bone.poseLocalRotation = wantedRotation;
    PropagatePoseRotation(bone, Matrix4::Identity());
    return;
  }
  const Matrix4 parentRotation = parent->poseWorldRotation;
  const Matrix4 wanted = Reorthonormalize(wantedRotation);
  // The parent's accumulated rotation is always a pure rotation, so the inverse exists.
  Matrix4 inverseParent;
  if (!Inverse(parentRotation, inverseParent)) inverseParent = Matrix4::Identity();
  bone.poseLocalRotation = Reorthonormalize(Multiply(wanted, inverseParent));
  PropagatePoseRotation(bone, parentRotation);
}

void UpdateBoneTransforms(Bone& bone, const Matrix4* parentMatrix) {
  if (!bone.present) return;
  Matrix4 combined = Multiply(bone.poseLocalRotation, bone.bindLocal);
  if (parentMatrix != nullptr) combined = Multiply(combined, *parentMatrix);
  // A singular bindWorld has no inverse: its bone's vertices are then placed as if it were the
  // identity, which keeps the draw finite.
  Matrix4 inverseBind;
  if (!Inverse(bone.bindWorld, inverseBind)) inverseBind = Matrix4::Identity();
  bone.skinMatrix = Multiply(inverseBind, combined);
  ForEachChild(bone, [&combined](Bone& child) { UpdateBoneTransforms(child, &combined); });
}
