/*
 * Builds a small model in memory, works out where its sections lie once written to a file, and
 * provides helpers to change bytes, write images and keep test files in a temporary folder. A test
 * typically serializes SmallModel, asks OffsetsOf for a position and overwrites a value there with
 * one of the Put functions. OffsetsOf has to follow the layout of the model file writer step by
 * step, or the patches land in the wrong section.
 */
#include "tests/support/ModelFixtures.h"

#include <stb_image_write.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "model/ModelFileFormat.h"
#include "platform/Text.h"
#include "render/ManagedMesh.h"

namespace {

using namespace model_file;

struct JointBone {
  const char16_t* name;
  // Index into this same table, or -1 for the root. A parent must stand before its children,
  // because AddJointBones reads the parent's finished world matrix.
  int parent;
  float3 offset;  // from the parent's joint, in model space
};

// Slots 0 to 8, in the order of the joint-bone map.
constexpr JointBone kJointBones[] = {
    {u"XN_SKEL_TORSO", -1, {0.0f, 10.0f, 0.0f}},
    {u"XN_SKEL_LEFT_SHOULDER", 0, {2.0f, 3.0f, 0.0f}},
    {u"XN_SKEL_LEFT_ELBOW", 1, {3.0f, 0.0f, 0.0f}},
    {u"XN_SKEL_RIGHT_SHOULDER", 0, {-2.0f, 3.0f, 0.0f}},
    {u"XN_SKEL_RIGHT_ELBOW", 3, {-3.0f, 0.0f, 0.0f}},
    {u"XN_SKEL_LEFT_HIP", 0, {1.0f, -2.0f, 0.0f}},
    {u"XN_SKEL_LEFT_KNEE", 5, {0.0f, -4.0f, 0.5f}},
    {u"XN_SKEL_RIGHT_HIP", 0, {-1.0f, -2.0f, 0.0f}},
    {u"XN_SKEL_RIGHT_KNEE", 7, {0.0f, -4.0f, 0.5f}},
};

// Local matrices are plain translations, and each world matrix is the local one times the
// parent's. For the left elbow that adds (3, 0, 0), (2, 3, 0) and (0, 10, 0), which puts its head
// at (5, 13, 0).
void AddJointBones(ModelFileContent& content) {
  // Number of children given to each bone so far, which is also the next free place in its
  // children list. The torso ends up with slots 1, 3, 5 and 7.
  int childCount[kMaxBones] = {};
  for (std::size_t slot = 0; slot < std::size(kJointBones); ++slot) {
    const JointBone& joint = kJointBones[slot];
    ModelFileBone& bone = content.bones[slot];
    bone.present = true;
    bone.name = joint.name;
    bone.bindLocal = Matrix4::Translation(joint.offset.x, joint.offset.y, joint.offset.z);
    bone.bindWorld = joint.parent < 0
                         ? bone.bindLocal
                         : Multiply(bone.bindLocal, content.bones[joint.parent].bindWorld);
    bone.head = float3{bone.bindWorld.m[3][0], bone.bindWorld.m[3][1], bone.bindWorld.m[3][2]};
    if (joint.parent >= 0) {
      ModelFileBone& parent = content.bones[joint.parent];
      parent.children[childCount[joint.parent]++] = static_cast<std::int32_t>(slot);
    }
  }
}

}  // namespace

ModelFileContent SmallModel(std::uint32_t vertexFormat) {
  ModelFileContent content;
  ModelFileSubset subset;
  subset.material.Diffuse = ColorValue{0.75f, 0.5f, 0.25f, 1.0f};
  subset.material.Power = 8.0f;
  content.subsets.push_back(subset);

  content.vertexFormat = vertexFormat;
  // A 2 by 2 square in the plane z = 0 with its normals towards -z. The indices below wind both
  // triangles so that their right-hand normals point the same way.
  const ModelVertex vertices[] = {
      {{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0.0f, 1.0f},
      {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 1.0f, 1.0f},
      {{1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 1.0f, 0.0f},
      {{-1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0.0f, 0.0f},
  };
  for (const ModelVertex& vertex : vertices) AppendVertex(content, vertex);
  content.indices = {0, 2, 1, 0, 3, 2};
  // One entry per face, both naming subset 0, the only one there is.
  content.faceSubsets = {0, 0};
  content.anchor = float3{0.0f, 10.0f, 0.0f};

  AddJointBones(content);

  // A bone index of -1 marks an unused place, so the third point has no bone at all. The map below
  // has one entry per vertex: vertices 1 and 2 share the point with two bones, and vertex 3 gets
  // the one without.
  content.skinPoints.resize(3);
  content.skinPoints[0].boneIndices = {0, -1, -1, -1};
  content.skinPoints[1].boneIndices = {1, 2, -1, -1};
  content.skinPoints[2].boneIndices = {-1, -1, -1, -1};
  content.vertexSkinPoints = {0, 1, 1, 2};
  return content;
}

// Each section starts where the one before it ends, so the order of these lines is the order in
// the file. Counts take 4 bytes. The bone table has a fixed size, however many bones are present.
ModelFileOffsets OffsetsOf(const ModelFileContent& content) {
  const std::size_t subsetCount = content.subsets.size();
  const std::size_t vertexCount = content.vertexCount;
  const std::size_t faceCount = content.indices.size() / 3;
  const std::size_t pointCount = content.skinPoints.size();
  ModelFileOffsets at;
  at.subsetCount = kMarkerBytes;
  at.subsets = at.subsetCount + 4;
  at.vertexCount = at.subsets + subsetCount * kSubsetRecordBytes;
  at.faceCount = at.vertexCount + 4;
  at.vertexFormat = at.faceCount + 4;
  at.vertices = at.vertexFormat + 4;
  at.indices = at.vertices + vertexCount * VertexStrideOf(content.vertexFormat);
  at.faceSubsets = at.indices + faceCount * kIndexBytesPerFace;
  at.anchor = at.faceSubsets + faceCount * kAttributeBytesPerFace;
  at.bones = at.anchor + 2 * kFloat3Bytes;
  at.skinPointCount = at.bones + kBoneTableBytes;
  at.skinPoints = at.skinPointCount + 4;
  at.skinPositions = at.skinPoints + pointCount * kSkinPointRecordBytes;
  at.vertexSkinPoints = at.skinPositions + pointCount * kFloat3Bytes;
  at.endMarker = at.vertexSkinPoints + vertexCount * 4;
  at.size = at.endMarker + kMarkerBytes;
  return at;
}

// Lowest byte first: 0x100C is stored as 0C 10 00 00. The access through at() throws when the
// value would reach past the end, and the vector is not made longer.
void PutUint32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  // The cast keeps the bit pattern, so -1 is written as four FF bytes.
  PutUint32(bytes, offset, static_cast<std::uint32_t>(value));
}

void PutUint16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::uint8_t (&rgba)[4]) {
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < width * height; ++i) texels.insert(texels.end(), rgba, rgba + 4);
  // Four channels per texel, and rows of width * 4 bytes with no padding. The library returns 0 on
  // failure.
  return stbi_write_png(path.string().c_str(), width, height, 4, texels.data(), width * 4) != 0;
}

ScratchFolder::ScratchFolder() {
  std::random_device entropy;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("sorvelin-test-" + std::to_string(entropy()));
    // Returns false when the folder already exists, so a name in use is passed over and a new
    // number is drawn. The object therefore only removes a folder it made itself.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code is used because an exception must not leave a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::u16string ScratchFolder::File(const std::string& name) const {
  return ToUtf16((path_ / name).string());
}

std::u16string ScratchFolder::Write(const std::string& name,
                                    const std::vector<std::uint8_t>& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened also leaves the stream in a failed state, so one check covers
  // opening and writing. The exception stops a test from going on without its fixture.
  if (!file) throw std::runtime_error("cannot write fixture " + name);
  return File(name);
}
