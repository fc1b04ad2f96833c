#pragma once
// The fixed sizes and offsets of the model file, shared by the loader and the writer. All numbers
// in the file are little-endian; sections follow each other without padding.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace model_file {

constexpr std::string_view kStartMarker = "- Velkostrandi - Ver.000 - START -";
constexpr std::string_view kEndMarker = "- Velkostrandi - Ver.000 - E N D -";
constexpr std::size_t kMarkerBytes = 34;
static_assert(kStartMarker.size() == kMarkerBytes && kEndMarker.size() == kMarkerBytes);

// Subset record: the 68-byte material, then the texture name in UTF-16 units.
constexpr std::size_t kMaterialBytes = 68;
constexpr std::size_t kTextureNameUnits = 1024;
constexpr std::size_t kSubsetRecordBytes = kMaterialBytes + 2 * kTextureNameUnits;  // 2116

// Two float3 after the faces: the anchor, then one that nothing reads.
constexpr std::size_t kFloat3Bytes = 12;

// Bone record.
constexpr std::size_t kBonePresentOffset = 0;
constexpr std::size_t kBoneIndexOffset = 4;
constexpr std::size_t kBoneChildrenOffset = 8;
constexpr std::size_t kBoneNameOffset = 136;
constexpr std::size_t kBoneHeadOffset = 200;
constexpr std::size_t kBoneBindWorldOffset = 212;
constexpr std::size_t kBoneBindLocalOffset = 276;
constexpr std::size_t kBoneRecordBytes = 340;
constexpr std::size_t kBoneTableBytes = 32 * kBoneRecordBytes;  // 10880

// Skin-point record: 28 bytes nothing reads (flag, three values, position), then four slots.
constexpr std::size_t kSkinPointPositionOffset = 16;
constexpr std::size_t kSkinPointBonesOffset = 28;
constexpr std::size_t kSkinPointRecordBytes = 44;

// Every vertex layout starts with the position, three blend weights and four blend indices.
constexpr std::size_t kBlendWeightsOffset = 12;
constexpr std::size_t kBlendIndicesOffset = 24;

constexpr std::size_t kIndexBytesPerFace = 6;
constexpr std::size_t kAttributeBytesPerFace = 4;

}  // namespace model_file
