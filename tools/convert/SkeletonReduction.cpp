/*
 * Chooses which source nodes stay as bones, hangs each from its nearest kept ancestor and numbers
 * them depth first from the torso. KeptNodes marks the choice as one flag a node; NearestKept then
 * uses the flags twice, to find parents for the kept nodes and slots for the merged ones. The
 * torso's index is used unchecked, so it must have been found beforehand.
 */
#include "tools/convert/SkeletonReduction.h"

#include <algorithm>
#include <functional>

namespace convert {

namespace {

// Walks up from node (itself first) to the first kept node; everything above the torso, and
// whatever lies outside its tree, goes to the torso.
int NearestKept(const SourceScene& scene, const std::vector<bool>& kept, int torso, int node) {
  for (int n = node; n >= 0; n = scene.nodes[static_cast<std::size_t>(n)].parent) {
    if (kept[static_cast<std::size_t>(n)]) return n;
    if (scene.IsAncestor(n, torso)) return torso;
  }
  return torso;
}

std::vector<bool> KeptNodes(const SourceScene& scene, const JointNodes& joints, bool withChains) {
  const int torso = joints[Joint::Torso];
  std::vector<bool> kept(scene.nodes.size(), false);
  kept[static_cast<std::size_t>(torso)] = true;
  for (Joint joint : kAllJoints) {
    const int node = joints[joint];
    if (node < 0) continue;
    kept[static_cast<std::size_t>(node)] = true;
    if (!withChains) continue;
    // Climbs from the joint's parent and stops at the torso, since IsAncestor counts a node as its
    // own ancestor. Nodes on the way that no mesh names as a bone are passed over.
    for (int n = scene.nodes[static_cast<std::size_t>(node)].parent;
         n >= 0 && !scene.IsAncestor(n, torso);
         n = scene.nodes[static_cast<std::size_t>(n)].parent) {
      if (scene.nodes[static_cast<std::size_t>(n)].isBone) kept[static_cast<std::size_t>(n)] = true;
    }
  }
  return kept;
}

}  // namespace

ReducedSkeleton ReduceSkeleton(const SourceScene& scene, const JointNodes& joints) {
  const int torso = joints[Joint::Torso];
  ReducedSkeleton reduced;
  std::vector<bool> kept = KeptNodes(scene, joints, true);
  // The bones between joints are kept or merged together: with 33 marked nodes the choice is made
  // afresh from the joints alone.
  if (static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)) > kMaxKeptBones) {
    kept = KeptNodes(scene, joints, false);
    reduced.chainsMerged = true;
  }

  // The kept tree: each kept node hangs from its nearest kept ancestor. Node indices follow the
  // file's order, so children keep it.
  std::vector<std::vector<int>> keptChildren(scene.nodes.size());
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    const int node = static_cast<int>(i);
    if (!kept[i] || node == torso) continue;
    // The search starts at the parent, because a kept node would find itself.
    const int parent = NearestKept(scene, kept, torso, scene.nodes[i].parent);
    keptChildren[static_cast<std::size_t>(parent)].push_back(node);
  }

  std::vector<int> slotOfNode(scene.nodes.size(), -1);
  // A bone takes its slot before its children are placed, so parentSlot is lower than the bone's
  // own slot. If the torso has kept children A and B, and A has C, the slots are torso 0, A 1, C
  // 2, B 3.
  const std::function<void(int, int)> place = [&](int node, int parentSlot) {
    KeptBone bone;
    bone.node = node;
    bone.parentSlot = parentSlot;
    bone.sourceName = scene.nodes[static_cast<std::size_t>(node)].name;
    for (Joint joint : kAllJoints) {
      if (joints[joint] == node) bone.joint = joint;
    }
    const int slot = static_cast<int>(reduced.bones.size());
    slotOfNode[static_cast<std::size_t>(node)] = slot;
    reduced.bones.push_back(std::move(bone));
    for (int child : keptChildren[static_cast<std::size_t>(node)]) place(child, slot);
  };
  place(torso, -1);

  reduced.nodeSlot.resize(scene.nodes.size());
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    // A kept node finds itself here and so gets its own slot.
    const int keptNode = NearestKept(scene, kept, torso, static_cast<int>(i));
    reduced.nodeSlot[i] = slotOfNode[static_cast<std::size_t>(keptNode)];
  }
  return reduced;
}

}  // namespace convert
