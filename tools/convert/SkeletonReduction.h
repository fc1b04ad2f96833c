#pragma once
// Cutting a rig down to the bones a model file can hold and tracking can use: the torso as the
// root, the joints, and the weighted bones on the way between them (collar bones, upper spine).
// Every other node (fingers, toes, twist and helper bones, and everything above the torso) is
// merged into its nearest kept ancestor, so its skin weights move there.
#include <optional>
#include <string>
#include <vector>

#include "tools/convert/Joints.h"
#include "tools/convert/SourceScene.h"

namespace convert {

struct KeptBone {
  int node = -1;
  int parentSlot = -1;  // -1 for the root
  std::optional<Joint> joint;
  std::string sourceName;
};

struct ReducedSkeleton {
  std::vector<KeptBone> bones;  // in slot order: the torso in slot 0, parents before children
  std::vector<int> nodeSlot;    // for every source node, the slot it is merged into (or its own)
  bool chainsMerged = false;    // the bones between joints did not fit and were merged as well
};

constexpr std::size_t kMaxKeptBones = 32;

// Needs the torso; the other joints are kept where found. A joint must not lie above the torso
// (CheckJointTree reports that).
ReducedSkeleton ReduceSkeleton(const SourceScene& scene, const JointNodes& joints);

}  // namespace convert
