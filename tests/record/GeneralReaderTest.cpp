// A recording as a general BVH reader (assimp) takes it: every joint where the replay sensor's
// reader puts it, in every frame.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <map>
#include <string>
#include <vector>

#include "replay/Bvh.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/record/RecorderProcess.h"

namespace {

constexpr double kToleranceUnits = 1e-3;  // centimetres

// A channel that does not change may hold fewer keys than there are frames, so later frames use
// the last one: with a single key, frame 30 reads key 0. The channel must have at least one key,
// as the unsigned count minus one would wrap round at zero.
aiVector3D KeyPosition(const aiNodeAnim& channel, unsigned frame) {
  return channel.mPositionKeys[std::min(frame, channel.mNumPositionKeys - 1)].mValue;
}
aiQuaternion KeyRotation(const aiNodeAnim& channel, unsigned frame) {
  return channel.mRotationKeys[std::min(frame, channel.mNumRotationKeys - 1)].mValue;
}

// World positions of the animated nodes in one frame, by name.
void WorldPositions(const aiNode& node, const aiMatrix4x4& parent,
                    const std::map<std::string, const aiNodeAnim*>& channels, unsigned frame,
                    std::map<std::string, aiVector3D>& positions) {
  aiMatrix4x4 local = node.mTransformation;
  const auto channel = channels.find(node.mName.C_Str());
  // The keys replace the node's own transformation instead of adding to it. Nodes without a
  // channel keep theirs, and their positions are stored too.
  if (channel != channels.end()) {
    local = aiMatrix4x4(aiVector3D(1, 1, 1), KeyRotation(*channel->second, frame),
                        KeyPosition(*channel->second, frame));
  }
  // The parent goes on the left, so the local offset is turned by the joints above it before it is
  // added.
  const aiMatrix4x4 world = parent * local;
  // Assimp keeps the translation in the fourth column: a4, b4 and c4 are x, y and z.
  positions[node.mName.C_Str()] = aiVector3D(world.a4, world.b4, world.c4);
  for (unsigned i = 0; i < node.mNumChildren; ++i) {
    WorldPositions(*node.mChildren[i], world, channels, frame, positions);
  }
}

TEST(GeneralReaderTest, AssimpPlacesEveryJointAsTheReplaySensorDoes) {
  replay::ReplayInstallation installation("[sensor]\npacing = freerun\n");
  const std::string recorded = installation.Root() + "/recorded.bvh";
  std::vector<std::string> lines;
  ASSERT_EQ(RunRecorder({recorded, "--seconds", "1"}, lines), 0) << ::testing::PrintToString(lines);

  Assimp::Importer importer;
  // Flags of 0 ask for no post-processing, so the nodes are compared as the importer built them.
  // The scene belongs to the importer, which must outlive the channel pointers gathered below.
  const aiScene* scene = importer.ReadFile(recorded, 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumAnimations, 1u);
  std::map<std::string, const aiNodeAnim*> channels;
  const aiAnimation& animation = *scene->mAnimations[0];
  for (unsigned i = 0; i < animation.mNumChannels; ++i) {
    channels[animation.mChannels[i]->mNodeName.C_Str()] = animation.mChannels[i];
  }

  replay::BvhMotion motion;
  std::string error;
  ASSERT_TRUE(replay::ReadBvhFile(recorded, motion, error)) << error;
  // The comparison runs over the channels found, so a reader that dropped joints would otherwise
  // pass with fewer checks.
  ASSERT_EQ(channels.size(), 15u);
  replay::SkeletonPose pose;
  std::vector<replay::Mat3> rotations;
  std::vector<replay::Vec3> places;
  for (int frame = 0; frame < motion.frameCount; ++frame) {
    std::map<std::string, aiVector3D> positions;
    WorldPositions(*scene->mRootNode, aiMatrix4x4(), channels, static_cast<unsigned>(frame),
                   positions);
    replay::PoseFromFrame(motion, frame, pose);
    replay::ComputeWorldTransforms(motion.skeleton, pose, rotations, places);
    for (const auto& [name, channel] : channels) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame << ", " << name);
      // The two readers may number joints differently, so they are matched by name.
      const replay::Vec3& place = places[static_cast<std::size_t>(motion.skeleton.Find(name))];
      const aiVector3D& seen = positions.at(name);
      ASSERT_NEAR(seen.x, place.x(), kToleranceUnits);
      ASSERT_NEAR(seen.y, place.y(), kToleranceUnits);
      ASSERT_NEAR(seen.z, place.z(), kToleranceUnits);
    }
  }
}

}  // namespace
