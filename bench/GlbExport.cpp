/*
 * Turns a character held in memory into an assimp scene and has assimp export it as binary glTF.
 * Each subset becomes one material, one mesh and one node that carries the mesh, all under the
 * same index, while the bone hierarchy becomes a tree of nodes beside them. A mesh's bones and the
 * skeleton's nodes are tied together by name alone, so both take it from the same helper.
 * Everything is allocated with plain new because the scene's destructor frees the whole tree.
 */
#include "bench/GlbExport.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"
#include "render/ManagedMesh.h"

namespace bench {

namespace {

// Byte offsets in a 0x111C vertex.
constexpr std::size_t kPositionOffset = 0;
// The position ends at byte 12, so 16 bytes the export does not read lie before the normal, whose
// three floats end at 40, where the texture coordinates begin.
constexpr std::size_t kNormalOffset = 28;
constexpr std::size_t kTexCoordOffset = 40;

// Copies through memcpy because the vertices are raw bytes, with no promise of float alignment.
aiVector3D ReadVector(const std::uint8_t* at) {
  float xyz[3];
  std::memcpy(xyz, at, sizeof xyz);
  return {xyz[0], xyz[1], xyz[2]};
}

// Ours are used with row vectors, assimp's with column vectors: the transpose.
aiMatrix4x4 ToAssimp(const Matrix4& m) {
  // The constructor takes its values row by row, so the translation in our fourth row lands in
  // assimp's fourth column.
  return aiMatrix4x4(m.m[0][0], m.m[1][0], m.m[2][0], m.m[3][0], m.m[0][1], m.m[1][1], m.m[2][1],
                     m.m[3][1], m.m[0][2], m.m[1][2], m.m[2][2], m.m[3][2], m.m[0][3], m.m[1][3],
                     m.m[2][3], m.m[3][3]);
}

std::string BoneName(const ModelFileBone& bone) { return ToUtf8(bone.name); }

aiMaterial* MakeMaterial(const ModelFileSubset& subset) {
  auto* material = new aiMaterial();
  const aiString texture(ToUtf8(subset.textureName));
  // The material stores copies, so the local string and colour may go out of scope.
  material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
  const aiColor4D white(1, 1, 1, 1);
  material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
  return material;
}

// The faces of one subset over its own vertices, with their skin weights as bones.
aiMesh* MakeMesh(const ModelFileContent& content, std::uint32_t subset) {
  // Vertices are renumbered in order of first use: faces (5, 9, 7) and (7, 9, 2) give the order 5,
  // 9, 7, 2 and the corners 0, 1, 2, 2, 1, 3. A vertex used by two subsets is copied into both
  // meshes.
  const std::uint32_t stride = VertexStrideOf(content.vertexFormat);
  std::map<std::uint16_t, unsigned> remap;
  std::vector<std::uint16_t> order;
  std::vector<unsigned> faceCorners;
  for (std::size_t face = 0; face < content.faceSubsets.size(); ++face) {
    if (content.faceSubsets[face] != subset) continue;
    for (int corner = 0; corner < 3; ++corner) {
      const std::uint16_t vertex = content.indices[face * 3 + static_cast<std::size_t>(corner)];
      const auto [entry, added] = remap.emplace(vertex, static_cast<unsigned>(order.size()));
      if (added) order.push_back(vertex);
      faceCorners.push_back(entry->second);
    }
  }

  auto* mesh = new aiMesh();
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = subset;
  mesh->mNumVertices = static_cast<unsigned>(order.size());
  mesh->mVertices = new aiVector3D[order.size()];
  mesh->mNormals = new aiVector3D[order.size()];
  mesh->mTextureCoords[0] = new aiVector3D[order.size()];
  mesh->mNumUVComponents[0] = 2;
  std::map<int, std::vector<aiVertexWeight>> weights;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint8_t* vertex = content.vertexBytes.data() + std::size_t{order[i]} * stride;
    mesh->mVertices[i] = ReadVector(vertex + kPositionOffset);
    mesh->mNormals[i] = ReadVector(vertex + kNormalOffset);
    float uv[2];
    std::memcpy(uv, vertex + kTexCoordOffset, sizeof uv);
    mesh->mTextureCoords[0][i] = aiVector3D(uv[0], uv[1], 0);
    const auto& point =
        content.skinPoints[static_cast<std::size_t>(content.vertexSkinPoints[order[i]])];
    // A negative index is an empty slot. The weight is shared equally, so a vertex with two bones
    // gives each 0.5; one with none gets no weight, and the division is never reached.
    int boneCount = 0;
    for (const std::int32_t bone : point.boneIndices) boneCount += bone >= 0 ? 1 : 0;
    for (const std::int32_t bone : point.boneIndices) {
      if (bone >= 0)
        weights[bone].push_back({static_cast<unsigned>(i), 1.0f / static_cast<float>(boneCount)});
    }
  }
  mesh->mNumFaces = static_cast<unsigned>(faceCorners.size() / 3);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned face = 0; face < mesh->mNumFaces; ++face) {
    mesh->mFaces[face].mNumIndices = 3;
    mesh->mFaces[face].mIndices = new unsigned[3]{faceCorners[face * 3], faceCorners[face * 3 + 1],
                                                  faceCorners[face * 3 + 2]};
  }
  mesh->mNumBones = static_cast<unsigned>(weights.size());
  mesh->mBones = new aiBone*[weights.size()];
  unsigned next = 0;
  for (const auto& [slot, list] : weights) {
    const ModelFileBone& source = content.bones[static_cast<std::size_t>(slot)];
    auto* bone = new aiBone();
    bone->mName = aiString(BoneName(source));
    // The offset matrix takes a vertex from the bind pose into the bone's own space, hence the
    // inverse of the bone's world matrix.
    Matrix4 inverseBind = Matrix4::Identity();
    Inverse(source.bindWorld, inverseBind);
    bone->mOffsetMatrix = ToAssimp(inverseBind);
    bone->mNumWeights = static_cast<unsigned>(list.size());
    bone->mWeights = new aiVertexWeight[list.size()];
    std::copy(list.begin(), list.end(), bone->mWeights);
    mesh->mBones[next++] = bone;
  }
  return mesh;
}

// Builds the node and, by recursion, all below it. The child list ends at its first negative
// entry.
aiNode* MakeBoneNode(const ModelFileContent& content, int slot, aiNode* parent) {
  const ModelFileBone& bone = content.bones[static_cast<std::size_t>(slot)];
  auto* node = new aiNode(BoneName(bone));
  node->mParent = parent;
  node->mTransformation = ToAssimp(bone.bindLocal);
  std::vector<aiNode*> children;
  for (const std::int32_t child : bone.children) {
    if (child < 0) break;
    children.push_back(MakeBoneNode(content, child, node));
  }
  if (!children.empty()) node->addChildren(static_cast<unsigned>(children.size()), children.data());
  return node;
}

}  // namespace

void WriteGlb(const ModelFileContent& content, const std::filesystem::path& path) {
  auto scene = std::make_unique<aiScene>();
  const auto subsetCount = static_cast<unsigned>(content.subsets.size());
  scene->mNumMaterials = subsetCount;
  scene->mMaterials = new aiMaterial*[subsetCount];
  scene->mNumMeshes = subsetCount;
  scene->mMeshes = new aiMesh*[subsetCount];
  for (unsigned i = 0; i < subsetCount; ++i) {
    scene->mMaterials[i] = MakeMaterial(content.subsets[i]);
    scene->mMeshes[i] = MakeMesh(content, i);
  }

  scene->mRootNode = new aiNode("Character");
  std::vector<aiNode*> children;
  for (unsigned i = 0; i < subsetCount; ++i) {
    auto* holder = new aiNode("Subset" + std::to_string(i));
    holder->mParent = scene->mRootNode;
    holder->mNumMeshes = 1;
    holder->mMeshes = new unsigned[1]{i};
    children.push_back(holder);
  }
  // Slot 0 is taken as the skeleton's root; a bone not reachable from it gets no node.
  children.push_back(MakeBoneNode(content, 0, scene->mRootNode));
  scene->mRootNode->addChildren(static_cast<unsigned>(children.size()), children.data());

  Assimp::Exporter exporter;
  if (exporter.Export(scene.get(), "glb2", path.string()) != aiReturn_SUCCESS) {
    throw std::runtime_error(std::string("glTF export failed: ") + exporter.GetErrorString());
  }
}

}  // namespace bench
