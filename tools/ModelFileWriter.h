#pragma once
// Writing the model file format. The tools build characters with it, and the tests build their
// fixtures with it (patching bytes afterwards for malformed cases).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "platform/Math.h"

struct ModelFileSubset {
  Material material;
  std::u16string textureName;  // relative to the model file's folder; empty for none
};

struct ModelFileBone {
  bool present = false;
  std::int32_t index = 0;
  std::array<std::int32_t, kMaxChildren> children;  // filled with -1 by construction
  std::u16string name;                               // at most 31 units
  float3 head;
  Matrix4 bindWorld = Matrix4::Identity();
  Matrix4 bindLocal = Matrix4::Identity();

  ModelFileBone() { children.fill(-1); }
};

struct ModelFileSkinPoint {
  std::array<std::int32_t, kMaxInfluences> boneIndices{-1, -1, -1, -1};
  float3 position;
};

struct ModelFileContent {
  std::vector<ModelFileSubset> subsets;
  std::uint32_t vertexFormat = 0x100C;
  std::uint32_t vertexCount = 0;
  std::vector<std::uint8_t> vertexBytes;  // vertexCount x stride of vertexFormat
  std::vector<std::uint16_t> indices;     // three a face
  std::vector<std::uint32_t> faceSubsets; // one a face
  float3 anchor;
  std::array<ModelFileBone, kMaxBones> bones;  // slot i gets index i by construction
  std::vector<ModelFileSkinPoint> skinPoints;
  std::vector<std::int32_t> vertexSkinPoints;  // one a vertex

  ModelFileContent() {
    for (int i = 0; i < kMaxBones; ++i) bones[static_cast<std::size_t>(i)].index = i;
  }
};

// The file's bytes, section after section, exactly as the loader reads them. The counts come
// from the content: S from subsets, V from vertexCount, F from indices (three a face), P from
// skinPoints; vertexBytes, faceSubsets and vertexSkinPoints are written as they are, so a fixture
// can disagree with its own counts. A name longer than its field is cut at the field's end; one
// that fills the field has no NUL.
std::vector<std::uint8_t> SerializeModelFile(const ModelFileContent& content);

// Writes the file (under a temporary name first, then renamed, so a failure leaves the file as it
// was and no partial file).
// path is UTF-8. On failure returns false with a message in error.
bool WriteModelFile(const ModelFileContent& content, const std::string& path, std::string& error);

// Helpers for building vertex bytes of any of the four formats.
struct ModelVertex {
  float3 position;
  float3 normal;
  float u = 0.0f;
  float v = 0.0f;
};
// Appends one vertex in the layout of vertexFormat and counts it in vertexCount; blend weights and
// indices are written as zero (loading derives them from the skin points). Set vertexFormat first.
void AppendVertex(ModelFileContent& content, const ModelVertex& vertex);
