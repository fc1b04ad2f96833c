/*
 * Checks the bytes of a written model file against the layout its loader expects. Most tests build
 * a small model in memory, serialize it, and read single values back at the places OffsetsOf
 * gives, through little-endian helpers that throw when an offset is out of range. The first test
 * adds up the file size from plain numbers, which ties both the serializer and OffsetsOf to the
 * format. The last one goes through the disk and looks at what a successful or failed write leaves
 * in the folder.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/ModelFileFormat.h"
#include "tests/support/ModelFixtures.h"
#include "tools/ModelFileWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the bytes together lowest first, whatever the byte order of the machine. at() throws past
// the end, so a file that is too short fails the test instead of yielding stray memory.
std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes.at(offset)) |
         static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
         static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

// Keeps the bits, so four bytes of FF read as -1, the value that fills an unused child entry.
std::int32_t I32At(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(U32At(bytes, offset));
}

float F32At(const Bytes& bytes, std::size_t offset) {
  return std::bit_cast<float>(U32At(bytes, offset));
}

// One UTF-16 code unit, low byte first; character i of a name therefore lies 2 * i bytes into its
// field.
char16_t UnitAt(const Bytes& bytes, std::size_t offset) {
  return static_cast<char16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

}  // namespace

TEST(ModelFileWriterTest, TheFileHasTheSizeOfItsSections) {
  // Format bit 0x10 adds a normal to each vertex and 0x100 adds texture coordinates; the four
  // cases cover each combination, with differing counts of subsets and skin points.
  const struct {
    const char* name;
    std::uint32_t format;
    std::size_t subsets;
    std::size_t skinPoints;
  } cases[] = {
      {"bare", 0x100C, 0, 0}, {"normals", 0x101C, 1, 3}, {"texture", 0x110C, 2, 1},
      {"both", 0x111C, 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFileContent content = SmallModel(c.format);
    content.subsets.resize(c.subsets);
    content.skinPoints.resize(c.skinPoints);
    const Bytes bytes = SerializeModelFile(content);
    const std::size_t v = 4, f = 2, w = content.vertexBytes.size() / v;
    // 38 is the 34-byte start marker and the subset count; a subset takes 68 bytes of material and
    // 1024 two-byte units of name, 2116 in all. The 12 are the vertex count, face count and
    // format. For "both", with 48-byte vertices, this gives 38 + 6348 + 12 + 192 + 20 + 10908 +
    // 224 + 16 = 17758, and 17792 with the end marker.
    const std::size_t end = 38 + 2116 * c.subsets + 12 + v * w + 10 * f + 10908 +
                            56 * c.skinPoints + 4 * v;
    EXPECT_EQ(bytes.size(), end + 34);
    EXPECT_EQ(OffsetsOf(content).size, bytes.size());
    EXPECT_EQ(std::string(bytes.end() - 34, bytes.end()), model_file::kEndMarker);
  }
}

TEST(ModelFileWriterTest, SectionsLieWhereTheLoaderReadsThem) {
  ModelFileContent content = SmallModel(0x111C);
  // The values set here differ from their neighbours, so a read at a shifted offset does not match
  // by chance.
  content.subsets[0].textureName = u"skin.png";
  content.bones[3].head = float3{1.5f, 2.5f, 3.5f};
  content.skinPoints[1].position = float3{-1.0f, -2.0f, -3.0f};
  const Bytes bytes = SerializeModelFile(content);
  const ModelFileOffsets at = OffsetsOf(content);

  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 34), model_file::kStartMarker);
  EXPECT_EQ(I32At(bytes, at.subsetCount), 1);
  EXPECT_EQ(F32At(bytes, at.subsets), 0.75f);        // Diffuse r
  EXPECT_EQ(F32At(bytes, at.subsets + 64), 8.0f);    // Power
  EXPECT_EQ(UnitAt(bytes, at.subsets + 68), u's');
  // "skin.png" has 8 units, so unit 8 is the first one after the name and must be zero.
  EXPECT_EQ(UnitAt(bytes, at.subsets + 68 + 2 * 8), u'\0');
  EXPECT_EQ(I32At(bytes, at.vertexCount), 4);
  EXPECT_EQ(I32At(bytes, at.faceCount), 2);
  EXPECT_EQ(U32At(bytes, at.vertexFormat), 0x111Cu);
  EXPECT_EQ(F32At(bytes, at.vertices + 48 * 2 + 4), 2.0f);  // vertex 2's y
  // Texture coordinates come last in a vertex: 28 bytes, then 12 of normal, puts u at 40.
  EXPECT_EQ(F32At(bytes, at.vertices + 48 + 40), 1.0f);     // vertex 1's u
  EXPECT_EQ(bytes[at.indices + 2], 2);
  EXPECT_EQ(F32At(bytes, at.anchor + 4), 10.0f);
  const std::size_t bone3 = at.bones + 3 * model_file::kBoneRecordBytes;
  EXPECT_EQ(bytes[bone3], 1);
  EXPECT_EQ(I32At(bytes, bone3 + model_file::kBoneIndexOffset), 3);
  EXPECT_EQ(I32At(bytes, bone3 + model_file::kBoneChildrenOffset), 4);
  // The entry after the last child is -1, not 0, because 0 is itself a valid bone index.
  EXPECT_EQ(I32At(bytes, bone3 + model_file::kBoneChildrenOffset + 4), -1);
  EXPECT_EQ(UnitAt(bytes, bone3 + model_file::kBoneNameOffset), u'X');
  EXPECT_EQ(F32At(bytes, bone3 + model_file::kBoneHeadOffset + 8), 3.5f);
  // Row 4 starts after twelve floats, at byte 48; that row holds the translation.
  EXPECT_EQ(F32At(bytes, bone3 + model_file::kBoneBindLocalOffset + 48), -2.0f);  // m41
  EXPECT_EQ(I32At(bytes, at.skinPointCount), 3);
  const std::size_t point1 = at.skinPoints + model_file::kSkinPointRecordBytes;
  EXPECT_EQ(F32At(bytes, point1 + model_file::kSkinPointPositionOffset), -1.0f);
  EXPECT_EQ(I32At(bytes, point1 + model_file::kSkinPointBonesOffset + 4), 2);
  // A skin point's position is stored twice, in its record and in this separate array of 12-byte
  // entries. It was set once above, so both copies must come from the same field.
  EXPECT_EQ(F32At(bytes, at.skinPositions + 12 + 8), -3.0f);
  EXPECT_EQ(I32At(bytes, at.vertexSkinPoints + 12), 2);
}

TEST(ModelFileWriterTest, NamesFillTheirFieldAtMost) {
  ModelFileContent content = SmallModel();
  // The bone name field holds 32 units, so 8 of these 40 are cut off. The texture name below fills
  // its 1024 units exactly. Neither leaves room for a closing zero, so a reader has to stop at the
  // field's length.
  content.bones[0].name = std::u16string(40, u'b');
  content.subsets[0].textureName = std::u16string(1024, u't');
  const Bytes bytes = SerializeModelFile(content);
  const ModelFileOffsets at = OffsetsOf(content);
  EXPECT_EQ(bytes.size(), at.size);
  // Byte 62 is unit 31, the last of the field: it holds a letter, not a terminator.
  EXPECT_EQ(UnitAt(bytes, at.bones + model_file::kBoneNameOffset + 62), u'b');
  EXPECT_EQ(bytes[at.bones + model_file::kBoneHeadOffset], 0);  // the head follows untouched
  EXPECT_EQ(UnitAt(bytes, at.subsets + 68 + 2046), u't');
  // The vertex count follows the subsets, so it would be the first thing a texture name running
  // over its field destroys.
  EXPECT_EQ(I32At(bytes, at.vertexCount), 4);
}

TEST(ModelFileWriterTest, AppendVertexCountsAndLaysOutEachFormat) {
  for (std::uint32_t format : {0x100Cu, 0x101Cu, 0x110Cu, 0x111Cu}) {
    SCOPED_TRACE(format);
    ModelFileContent content;
    content.vertexFormat = format;
    AppendVertex(content, {{1, 2, 3}, {4, 5, 6}, 7, 8});
    // An empty vertex still takes a full stride, which lets the stride be found as half of the
    // bytes.
    AppendVertex(content, {});
    const std::size_t stride = content.vertexBytes.size() / 2;
    EXPECT_EQ(content.vertexCount, 2u);
    const Bytes& b = content.vertexBytes;
    EXPECT_EQ(F32At(b, 8), 3.0f);
    // The 16 bytes between position and normal are part of every format and must be written as
    // zero.
    for (std::size_t i = 12; i < 28; ++i) EXPECT_EQ(b[i], 0) << i;
    const bool normal = format == 0x101C || format == 0x111C;
    const bool texture = format == 0x110C || format == 0x111C;
    // Gives 28, 40, 36 and 48 bytes for the four formats in the order of the loop.
    EXPECT_EQ(stride, 28u + (normal ? 12u : 0u) + (texture ? 8u : 0u));
    if (normal) {
      EXPECT_EQ(F32At(b, 28), 4.0f);
    }
    if (texture) {
      // v is the last float of the vertex, with or without a normal before it.
      EXPECT_EQ(F32At(b, stride - 4), 8.0f);
    }
  }
}

TEST(ModelFileWriterTest, WritingLeavesTheWholeFileOrNothing) {
  ScratchFolder folder;
  const ModelFileContent content = SmallModel();
  const std::string path = (folder.path() / "model.vks").string();
  std::string error;
  ASSERT_TRUE(WriteModelFile(content, path, error)) << error;
  ASSERT_TRUE(WriteModelFile(content, path, error)) << error;  // over an existing file
  EXPECT_EQ(std::filesystem::file_size(path), OffsetsOf(content).size);
  // Reads the folder afresh on each call; a default-made iterator marks the end.
  const auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(folder.path()),
                         std::filesystem::directory_iterator());
  };
  EXPECT_EQ(entries(), 1);  // no temporary file stays

  const std::string intoMissingFolder = (folder.path() / "missing" / "model.vks").string();
  EXPECT_FALSE(WriteModelFile(content, intoMissingFolder, error));
  EXPECT_FALSE(error.empty());
  // A folder in the way of the rename: the temporary file must not stay behind.
  const std::string blocked = (folder.path() / "blocked").string();
  std::filesystem::create_directory(blocked);
  // With an entry inside, the folder could not be cleared away by a plain remove either.
  std::filesystem::create_directory(blocked + "/inside");
  EXPECT_FALSE(WriteModelFile(content, blocked, error));
  EXPECT_EQ(error, "cannot write " + blocked + ": it is a folder");
  // The model and the blocking folder, nothing else; this also covers the failed write into the
  // missing folder.
  EXPECT_EQ(entries(), 2);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
}
