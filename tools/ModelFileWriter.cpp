/*
 * Turns model content held in memory into the bytes of a model file and writes them to disk. One
 * append-only little-endian sink sits under everything: the serializer sends the sections through
 * it in a fixed order, with small helpers for material, bone and skin point records, and
 * AppendVertex uses the same sink to grow the content's vertex bytes beforehand. A caller
 * therefore sets the vertex format, appends vertices, fills the other lists and then serializes or
 * writes. Counts and lists are not compared with each other on the way.
 */
#include "tools/ModelFileWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "model/ModelFileFormat.h"
#include "tools/StagedFiles.h"

namespace {

using namespace model_file;

// The present flag takes byte 0 of the record, so the filler covers byte 1 up to the index; an
// offset of 4 would give 3 bytes.
constexpr std::size_t kBoneRecordPadding = kBoneIndexOffset - 1;

// Appends little-endian values whatever the host's byte order.
class ByteSink {
 public:
  // Keeps a reference, so the vector must outlive the sink; new bytes go after whatever it already
  // holds.
  explicit ByteSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  void Bytes(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  // Lowest byte first: 0x0000101C goes out as 1C 10 00 00.
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  // Writes the exact bit pattern: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
  void Float3(const float3& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
  }
  void Matrix(const Matrix4& value) {
    for (const auto& row : value.m)
      for (float element : row) F32(element);
  }
  void Color(const ColorValue& value) {
    F32(value.r);
    F32(value.g);
    F32(value.b);
    F32(value.a);
  }
  // A fixed field of UTF-16 units: the text, then NULs. Text that fills the field has no NUL, and
  // text longer than the field is cut at it.
  void TextField(const std::u16string& text, std::size_t units) {
    const std::size_t kept = std::min(text.size(), units);
    for (std::size_t i = 0; i < kept; ++i) U16(text[i]);
    // Two bytes for each unused unit: 5 units of text in a field of 8 are followed by 6 zero
    // bytes.
    Zeros((units - kept) * 2);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

void WriteMaterial(ByteSink& out, const Material& material) {
  out.Color(material.Diffuse);
  out.Color(material.Ambient);
  out.Color(material.Specular);
  out.Color(material.Emissive);
  out.F32(material.Power);
}

void WriteBone(ByteSink& out, const ModelFileBone& bone) {
  out.U8(bone.present ? 1 : 0);
  out.Zeros(kBoneRecordPadding);
  out.I32(bone.index);
  for (std::int32_t child : bone.children) out.I32(child);
  out.TextField(bone.name, kBoneNameUnits);
  out.Float3(bone.head);
  out.Matrix(bone.bindWorld);
  out.Matrix(bone.bindLocal);
}

void WriteSkinPoint(ByteSink& out, const ModelFileSkinPoint& point) {
  out.Zeros(kSkinPointPositionOffset);  // flag and three values that nothing reads
  out.Float3(point.position);
  for (std::int32_t bone : point.boneIndices) out.I32(bone);
}

}  // namespace

std::vector<std::uint8_t> SerializeModelFile(const ModelFileContent& content) {
  std::vector<std::uint8_t> bytes;
  ByteSink out(bytes);
  out.Bytes(kStartMarker.data(), kStartMarker.size());
  out.I32(static_cast<std::int32_t>(content.subsets.size()));
  for (const ModelFileSubset& subset : content.subsets) {
    WriteMaterial(out, subset.material);
    out.TextField(subset.textureName, kTextureNameUnits);
  }
  out.I32(static_cast<std::int32_t>(content.vertexCount));
  // Whole faces only: 7 indices count as 2 faces, yet all 7 are written below.
  out.I32(static_cast<std::int32_t>(content.indices.size() / 3));
  out.U32(content.vertexFormat);
  out.Bytes(content.vertexBytes.data(), content.vertexBytes.size());
  for (std::uint16_t index : content.indices) out.U16(index);
  for (std::uint32_t subset : content.faceSubsets) out.U32(subset);
  out.Float3(content.anchor);
  out.Zeros(kFloat3Bytes);  // the second point, which nothing reads
  for (const ModelFileBone& bone : content.bones) WriteBone(out, bone);
  out.I32(static_cast<std::int32_t>(content.skinPoints.size()));
  for (const ModelFileSkinPoint& point : content.skinPoints) WriteSkinPoint(out, point);
  // The positions go out a second time, as a packed array after the full records.
  for (const ModelFileSkinPoint& point : content.skinPoints) out.Float3(point.position);
  for (std::int32_t point : content.vertexSkinPoints) out.I32(point);
  out.Bytes(kEndMarker.data(), kEndMarker.size());
  return bytes;
}

bool WriteModelFile(const ModelFileContent& content, const std::string& path, std::string& error) {
  const std::vector<std::uint8_t> bytes = SerializeModelFile(content);
  // Going through u8string has the path read as UTF-8 instead of the platform's narrow encoding.
  return WriteWholeFile(std::filesystem::path(std::u8string(path.begin(), path.end())), bytes,
                        error);
}

void AppendVertex(ModelFileContent& content, const ModelVertex& vertex) {
  const std::uint32_t format = content.vertexFormat;
  // 0x101C adds a normal, 0x110C texture coordinates and 0x111C both; any other value is laid out
  // with neither.
  const bool hasNormal = format == 0x101C || format == 0x111C;
  const bool hasTexture = format == 0x110C || format == 0x111C;
  ByteSink out(content.vertexBytes);
  out.Float3(vertex.position);
  // Spans from the first weight to the end of the indices, one byte per influence: with weights at
  // 12, indices at 28 and 4 influences it is 28 + 4 - 12 = 20 bytes.
  out.Zeros(kBlendIndicesOffset + kMaxInfluences - kBlendWeightsOffset);  // blend data
  if (hasNormal) out.Float3(vertex.normal);
  if (hasTexture) {
    out.F32(vertex.u);
    out.F32(vertex.v);
  }
  ++content.vertexCount;
}
