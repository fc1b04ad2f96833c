#pragma once
// Models for retargeting tests: the nine joint bones in slots 0 to 8 with the torso as the root,
// each shoulder and hip below it and each elbow and knee below those, every pose the identity.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/BoneModel.h"

inline std::unique_ptr<BoneModel> MakeJointModel() {
  auto model = std::make_unique<BoneModel>();
  // Slots follow kJointBoneNames: torso, left shoulder, left elbow, right shoulder, right elbow,
  // left hip, left knee, right hip, right knee.
  const int children[kJointBoneCount][4] = {{1, 3, 5, 7}, {2, -1}, {-1}, {4, -1}, {-1},
                                            {6, -1},       {-1},    {8, -1}, {-1}};
  for (int slot = 0; slot < kJointBoneCount; ++slot) {
    Bone& bone = model->bones[slot];
    bone.present = true;
    const char16_t* name = kJointBoneNames[slot];
    std::copy(name, name + std::char_traits<char16_t>::length(name) + 1, bone.name);
    for (int i = 0; i < 4 && children[slot][i] != -1; ++i) bone.children[i] = children[slot][i];
    bone.bindLocal = Matrix4::Identity();
    bone.bindWorld = Matrix4::Identity();
  }
  return model;
}

inline Bone& BoneNamed(BoneModel& model, const char16_t* name) {
  Bone* bone = FindBoneByName(model, name);
  if (bone == nullptr) throw std::logic_error("no such bone");
  return *bone;
}
