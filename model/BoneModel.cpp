/*
 * Empties a character's fixed bone table, looks bones up in it by name, and ties the nine tracked
 * joints to their bones. Construction and reset share one clearing step, so a reused model offers
 * no bones from its last load. The joint map is filled through two parallel arrays, one of member
 * pointers and one of names, and holds plain pointers into the model's table, so it must be
 * rebuilt after a reset or load and must not outlive the model.
 */
#include "model/BoneModel.h"

#include <algorithm>

namespace {

// The fields that an empty slot has, both after construction and after a reset.
void ClearBone(Bone& bone) {
  bone.present = false;
  std::fill(std::begin(bone.children), std::end(bone.children), -1);
  std::fill(std::begin(bone.name), std::end(bone.name), u'\0');
  bone.poseWorldRotation = Matrix4::Identity();
  bone.poseLocalRotation = Matrix4::Identity();
}

// A stored name fills at most its field; one without a NUL counts as all 32 units.
bool NameEquals(const char16_t (&stored)[kBoneNameUnits], const char16_t* wanted) {
  // The mismatch test comes first, so wanted is never read past its own NUL: "AB" against a stored
  // "ABC" stops at unit 2.
  for (int i = 0; i < kBoneNameUnits; ++i) {
    if (stored[i] != wanted[i]) return false;
    if (stored[i] == u'\0') return true;
  }
  // Reached after 32 equal units without a NUL, so wanted has a unit 32 to read; it matches if
  // that unit is its end.
  return wanted[kBoneNameUnits] == u'\0';
}

}  // namespace

BoneModel::BoneModel() {
  for (Bone& bone : bones) ClearBone(bone);
  for (int slot = 0; slot < kMaxBones; ++slot) {
    bones[slot].index = slot;
    bones[slot].tableSize = kMaxBones;
    // Points into this very object, so a member-wise copy would leave the copied bones walking the
    // old model's table.
    bones[slot].table = bones;
  }
}

void ResetBoneModel(BoneModel& model) {
  // Each count goes to zero along with its array, so loops bounded by a count never touch a freed
  // one. skinPalette is left alone, since drawing rewrites all 32 entries.
  model.vertexFormat = 0;
  model.mesh.reset();
  model.subsetCount = 0;
  model.subsets.reset();
  for (Bone& bone : model.bones) ClearBone(bone);
  model.skinPointCount = 0;
  model.skinPointCapacity = 0;
  model.skinPoints.reset();
  model.vertexSkinPoints.reset();
  model.anchor = float3{};
}

Bone* FindBoneByName(BoneModel& model, const char16_t* name) {
  for (Bone& bone : model.bones) {
    if (bone.present && NameEquals(bone.name, name)) return &bone;
  }
  return nullptr;
}

// Entry i here belongs to name i in kJointBoneNames; reordering one array without the other would
// bind joints to the wrong bones.
Bone* JointBoneMap::* const kJointBoneMapEntries[kJointBoneCount] = {
    &JointBoneMap::torso,         &JointBoneMap::leftShoulder, &JointBoneMap::leftElbow,
    &JointBoneMap::rightShoulder, &JointBoneMap::rightElbow,   &JointBoneMap::leftHip,
    &JointBoneMap::leftKnee,      &JointBoneMap::rightHip,     &JointBoneMap::rightKnee,
};

const char16_t* const kJointBoneNames[kJointBoneCount] = {
    u"XN_SKEL_TORSO",      u"XN_SKEL_LEFT_SHOULDER",  u"XN_SKEL_LEFT_ELBOW",
    u"XN_SKEL_RIGHT_SHOULDER", u"XN_SKEL_RIGHT_ELBOW", u"XN_SKEL_LEFT_HIP",
    u"XN_SKEL_LEFT_KNEE",  u"XN_SKEL_RIGHT_HIP",      u"XN_SKEL_RIGHT_KNEE",
};

HRESULT BuildJointBoneMap(JointBoneMap& map, BoneModel& model) {
  // Old pointers are dropped first, so a joint missing from this model reads as null. The loop
  // goes on after a miss to fill the remaining entries.
  map = JointBoneMap{};
  bool allFound = true;
  for (int entry = 0; entry < kJointBoneCount; ++entry) {
    Bone* bone = FindBoneByName(model, kJointBoneNames[entry]);
    map.*kJointBoneMapEntries[entry] = bone;
    allFound = allFound && bone != nullptr;
  }
  return allFound ? S_OK : E_UNEXPECTED;
}
