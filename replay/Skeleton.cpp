/*
 * Looks up joints in a skeleton's flat list and turns a pose's local transforms into world ones.
 * Links are parent indices, with a negative parent marking a root.
 */
#include "replay/Skeleton.h"

#include <cstddef>

namespace replay {

// End sites are skipped, so their names are never matched. The first match wins, and -1 means
// none.
int Skeleton::Find(std::string_view name) const {
  for (std::size_t i = 0; i < joints.size(); ++i) {
    if (!joints[i].endSite && joints[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Unlike Find, this can return an end site. "First" means lowest index.
int Skeleton::FirstChild(int joint) const {
  for (std::size_t i = 0; i < joints.size(); ++i) {
    if (joints[i].parent == joint) return static_cast<int>(i);
  }
  return -1;
}

void SetRestPose(const Skeleton& skeleton, SkeletonPose& pose) {
  const std::size_t count = skeleton.joints.size();
  pose.localRotations.assign(count, Mat3::Identity());
  pose.localTranslations.resize(count);
  for (std::size_t i = 0; i < count; ++i) pose.localTranslations[i] = skeleton.joints[i].offset;
}

// One forward pass, so each parent must precede its children in the list; otherwise a child would
// read a transform not yet computed.
void ComputeWorldTransforms(const Skeleton& skeleton, const SkeletonPose& pose,
                            std::vector<Mat3>& worldRotations, std::vector<Vec3>& worldPositions) {
  const std::size_t count = skeleton.joints.size();
  worldRotations.resize(count);
  worldPositions.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int parent = skeleton.joints[i].parent;
    if (parent < 0) {
      worldPositions[i] = pose.localTranslations[i];
      worldRotations[i] = pose.localRotations[i];
      continue;
    }
    const Mat3& parentRotation = worldRotations[static_cast<std::size_t>(parent)];
    worldPositions[i] = worldPositions[static_cast<std::size_t>(parent)] +
                        parentRotation * pose.localTranslations[i];
    worldRotations[i] = parentRotation * pose.localRotations[i];
  }
}

}  // namespace replay
