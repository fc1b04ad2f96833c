/*
 * Checks the mesh and texture objects whose data sits in main memory: strides worked out from
 * vertex format codes, the limits tested before a mesh is made, its buffers and stale flag, and
 * the decoding of images to RGBA. The factories return an HRESULT and hand the object over through
 * a unique_ptr argument. After a failure that pointer is null, even if it held an object before
 * the call.
 */
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "render/ManagedMesh.h"
#include "render/Texture.h"
#include "tests/support/ModelFixtures.h"

// The smallest format takes 28 bytes; 0x0010 adds a normal of 12 and 0x0100 a pair of texture
// coordinates of 8, so 0x111C comes to 48. Other codes give 0 here, even 0x0002, for which
// FvfVertexStride gives 12.
TEST(ManagedMeshTest, StridesOfTheFourSkinnedFormats) {
  const struct {
    std::uint32_t format;
    std::uint32_t stride;
  } cases[] = {{0x100C, 28}, {0x101C, 40}, {0x110C, 36}, {0x111C, 48},
               {0x0002, 0},  {0x000C, 0},  {0x1000, 0},  {0x0000, 0}};
  for (const auto& c : cases) EXPECT_EQ(VertexStrideOf(c.format), c.stride) << c.format;
}

// Any code the mesh factory takes, with the stride its fields add up to; 0 for what it refuses.
TEST(ManagedMeshTest, StridesOfFlexibleVertexFormats) {
  // Each texture coordinate set has two size bits from bit 16 up: 0 means 2 floats, 1 means 3, 2
  // means 4 and 3 means 1. In 0x00270402 the sets take 4 + 12 + 16 + 8 = 40 bytes, which with a
  // position of 12 makes 52. In 0x00FF0102 only one set is in use, so just its two bits count: 12
  // + 4 = 16.
  const struct {
    const char* name;
    std::uint32_t format;
    std::uint32_t stride;
  } cases[] = {
      {"skinned", 0x100C, 28},
      {"skinned with a normal and texture coordinates", 0x111C, 48},
      {"position alone", 0x0002, 12},
      {"position, normal, one pair of texture coordinates", 0x0112, 32},
      {"four blend weights", 0x000C, 28},
      {"five betas, the last as byte indices", 0x100E, 32},
      {"one beta as colour indices", 0x8006, 16},
      {"a last-beta flag without blending", 0x1002, 12},
      {"transformed position", 0x0004, 16},
      {"point size, diffuse and specular", 0x00E2, 24},
      {"four sets of 1, 3, 4 and 2 floats", 0x00270402, 52},
      {"size bits of unused sets", 0x00FF0102, 16},
      {"eight sets", 0x0802, 76},
      {"no position, a colour", 0x0040, 4},
      {"nothing", 0x0000, 0},
      {"a last-beta flag alone", 0x1000, 0},
      {"five blend weights", 0x000E, 0},
      {"reserved bit 0", 0x0003, 0},
      {"reserved bit 13", 0x2002, 0},
      {"homogeneous position", 0x4002, 0},
      {"nine sets", 0x0902, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FvfVertexStride(c.format), c.stride);
  }
}

// Indices have 16 bits, so vertices 0 to 65535 can be named and a 65537th count is refused. A face
// takes three indices, 6 bytes: 715827882 faces need 4294967292 bytes, which fits in 32 bits, and
// one more face needs 4294967298, which does not.
TEST(ManagedMeshTest, CheckMeshFVFRefusesWhatNoMeshCanHold) {
  const struct {
    const char* name;
    std::uint32_t faces;
    std::uint32_t vertices;
    std::uint32_t format;
    HRESULT expected;
  } cases[] = {
      {"smallest", 1, 1, 0x100C, S_OK},
      {"every 16-bit vertex number", 1, 65536, 0x111C, S_OK},
      {"one vertex more", 1, 65537, 0x111C, D3DERR_INVALIDCALL},
      {"no faces", 0, 3, 0x100C, D3DERR_INVALIDCALL},
      {"no vertices", 1, 0, 0x100C, D3DERR_INVALIDCALL},
      {"a code of another layout", 1, 3, 0x0112, S_OK},
      {"an invalid code", 1, 3, 0x000E, D3DERR_INVALIDCALL},
      {"index buffer just within 32 bits", 715827882, 3, 0x100C, S_OK},
      {"index buffer beyond 32 bits", 715827883, 3, 0x100C, E_OUTOFMEMORY},
      {"a negative count as unsigned", 0xFFFFFFFE, 3, 0x100C, E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckMeshFVF(c.faces, c.vertices, c.format), c.expected);
  }
}

// Five faces have 15 indices and 5 attributes, so indices[14] and attributes[4] below are the last
// elements. The vertex buffer holds 65536 x 40 = 2621440 bytes.
TEST(ManagedMeshTest, CreateMeshFVFGivesZeroedBuffersOfTheWholeSize) {
  std::unique_ptr<ManagedMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(5, 65536, 0x101C, nullptr, mesh), S_OK);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetNumFaces(), 5u);
  EXPECT_EQ(mesh->GetNumVertices(), 65536u);
  EXPECT_EQ(mesh->GetFVF(), 0x101Cu);
  EXPECT_EQ(mesh->GetStride(), 40u);
  // Locking gives the address of the mesh's own data, not of a copy, so a write is visible through
  // VertexData without a transfer.
  auto* vertices = static_cast<std::uint8_t*>(mesh->LockVertexBuffer());
  EXPECT_EQ(vertices, mesh->VertexData());
  EXPECT_TRUE(std::all_of(vertices, vertices + 65536 * 40, [](std::uint8_t b) { return b == 0; }));
  vertices[65536 * 40 - 1] = 9;  // the last byte is the mesh's own
  mesh->UnlockVertexBuffer();
  auto* indices = static_cast<std::uint16_t*>(mesh->LockIndexBuffer());
  EXPECT_EQ(indices, mesh->IndexData());
  indices[14] = 65535;
  mesh->UnlockIndexBuffer();
  auto* attributes = static_cast<std::uint32_t*>(mesh->LockAttributeBuffer());
  EXPECT_EQ(attributes, mesh->AttributeData());
  attributes[4] = 3;
  mesh->UnlockAttributeBuffer();
  EXPECT_EQ(mesh->IndexData()[14], 65535);
  EXPECT_EQ(mesh->AttributeData()[4], 3u);
}

// A new mesh starts out stale. Unlocking sets the flag by itself, whether or not anything was
// locked or written before.
TEST(ManagedMeshTest, UnlockingMarksTheGpuCopyStale) {
  std::unique_ptr<ManagedMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(1, 3, 0x100C, nullptr, mesh), S_OK);
  EXPECT_TRUE(mesh->GpuStale());
  using Unlock = void (ManagedMesh::*)();
  for (Unlock unlock : {&ManagedMesh::UnlockVertexBuffer, &ManagedMesh::UnlockIndexBuffer,
                        &ManagedMesh::UnlockAttributeBuffer}) {
    // Cleared in each round, so that each of the three unlocks has to set the flag on its own.
    mesh->MarkGpuCurrent();
    EXPECT_FALSE(mesh->GpuStale());
    ((*mesh).*unlock)();
    EXPECT_TRUE(mesh->GpuStale());
  }
}

TEST(ManagedMeshTest, AFailedCreateLeavesNoMesh) {
  std::unique_ptr<ManagedMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(1, 3, 0x100C, nullptr, mesh), S_OK);
  // The pointer still holds the first mesh here, so a null afterwards shows that the failing call
  // dropped it.
  EXPECT_EQ(CreateMeshFVF(1, 3, 0x000E, nullptr, mesh), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
}

namespace {

// Binary mode keeps the bytes of an image as they are on systems that translate line ends. A file
// that does not open gives an empty vector.
std::vector<unsigned char> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TextureTest, DecodesToRgbaOfTheImagesOwnSize) {
  ScratchFolder folder;
  const std::uint8_t texel[4] = {10, 20, 30, 40};
  ASSERT_TRUE(WritePng(folder.path() / "rgba.png", 5, 3, texel));
  // A grey image without alpha comes out with four channels, alpha opaque.
  const std::uint8_t grey[6] = {0, 50, 100, 150, 200, 250};
  // The last argument is the length of a row in bytes, 3 pixels of one channel; stb returns 0 when
  // writing fails.
  ASSERT_NE(stbi_write_png((folder.path() / "grey.png").string().c_str(), 3, 2, 1, grey, 3), 0);

  std::unique_ptr<Texture> texture;
  ASSERT_EQ(CreateTextureFromFile(nullptr, folder.File("rgba.png"), texture), S_OK);
  EXPECT_EQ(texture->Width(), 5);
  EXPECT_EQ(texture->Height(), 3);
  ASSERT_EQ(texture->Pixels().size(), 5u * 3u * 4u);
  // Looks at the last pixel, the four bytes before the end.
  EXPECT_TRUE(std::equal(texel, texel + 4, texture->Pixels().end() - 4));

  const std::vector<unsigned char> bytes = FileBytes(folder.path() / "grey.png");
  // Loads into the pointer that still holds the 5 x 3 texture, which must be replaced.
  ASSERT_EQ(CreateTextureFromMemory(nullptr, bytes, texture), S_OK);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 2);
  const std::vector<std::uint8_t> expected = {0,   0,   0,   255, 50,  50,  50,  255,
                                              100, 100, 100, 255, 150, 150, 150, 255,
                                              200, 200, 200, 255, 250, 250, 250, 255};
  EXPECT_EQ(texture->Pixels(), expected);
}

TEST(TextureTest, WhatDoesNotDecodeFailsWithUnexpected) {
  ScratchFolder folder;
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read back.
  std::ofstream(folder.path() / "text.png") << "not an image at all";
  std::ofstream(folder.path() / "empty.png");
  for (const char* name : {"text.png", "empty.png", "missing.png", ""}) {
    SCOPED_TRACE(name);
    // A valid one-pixel texture in place beforehand, so that the null check below proves it was
    // cleared.
    std::unique_ptr<Texture> texture = std::make_unique<Texture>(1, 1, std::vector<std::uint8_t>(4));
    EXPECT_EQ(CreateTextureFromFile(nullptr, folder.File(name), texture), E_UNEXPECTED);
    EXPECT_EQ(texture, nullptr);
  }
  std::unique_ptr<Texture> texture;
  EXPECT_EQ(CreateTextureFromMemory(nullptr, {}, texture), E_UNEXPECTED);
}
