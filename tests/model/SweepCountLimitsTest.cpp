// Counts near the 32-bit limits in a small file: each must fail before anything sized by it is
// allocated, with the status its limit gives, and leave the model empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/reliability/LoadOutcome.h"
#include "tests/support/ModelFixtures.h"

namespace {

// The small file's own arrays fit many times over; gigabytes do not.
constexpr std::size_t kMostBytesForASmallFile = 1 << 20;

struct CountCase {
  const char* name;
  std::size_t ModelFileOffsets::*field;
  std::uint32_t value;
  HRESULT expected;
};

}  // namespace

TEST(SweepCountLimitsTest, CountsNearTheLimitsFailWithoutAllocatingForThem) {
  using O = ModelFileOffsets;
  const CountCase cases[] = {
      // Subsets: a negative count is a failed allocation; a positive one must be in the file.
      {"S = INT32_MAX", &O::subsetCount, 0x7FFFFFFF, E_OUTOFMEMORY},
      {"S = INT32_MIN", &O::subsetCount, 0x80000000, E_OUTOFMEMORY},
      {"S = -1", &O::subsetCount, 0xFFFFFFFF, E_OUTOFMEMORY},
      {"S = 2^20", &O::subsetCount, 1u << 20, E_UNEXPECTED},
      // Vertices: beyond what 16-bit indices reach, the mesh refuses them.
      {"V = INT32_MAX", &O::vertexCount, 0x7FFFFFFF, D3DERR_INVALIDCALL},
      {"V = INT32_MIN", &O::vertexCount, 0x80000000, D3DERR_INVALIDCALL},
      {"V = -1", &O::vertexCount, 0xFFFFFFFF, D3DERR_INVALIDCALL},
      {"V = 65536, the most a mesh holds", &O::vertexCount, 65536, E_UNEXPECTED},
      // Faces: the mesh takes buffers up to 32 bits; the file must hold them.
      {"F = INT32_MAX", &O::faceCount, 0x7FFFFFFF, E_OUTOFMEMORY},
      {"F = -1", &O::faceCount, 0xFFFFFFFF, E_OUTOFMEMORY},
      {"F with 6F just inside 32 bits", &O::faceCount, 0x2AAAAAAA, E_UNEXPECTED},
      {"F with 6F just past 32 bits", &O::faceCount, 0x2AAAAAAB, E_OUTOFMEMORY},
      {"F = 2^24", &O::faceCount, 1u << 24, E_UNEXPECTED},
      // Skin points: a negative count or an array past 32 bits fails to allocate; others must
      // fit the vertices.
      {"P = INT32_MAX", &O::skinPointCount, 0x7FFFFFFF, E_OUTOFMEMORY},
      {"P = INT32_MIN", &O::skinPointCount, 0x80000000, E_OUTOFMEMORY},
      {"P = -1", &O::skinPointCount, 0xFFFFFFFF, E_OUTOFMEMORY},
      {"P = 2^24", &O::skinPointCount, 1u << 24, E_UNEXPECTED},
      {"P = V + 1", &O::skinPointCount, 5, E_UNEXPECTED},
  };
  ScratchFolder folder;
  const ModelFileContent content = SmallModel();
  const ModelFileOffsets offsets = OffsetsOf(content);
  ASSERT_EQ(LoadAndDiscard(folder.Write("model.vks", SerializeModelFile(content))).status, S_OK);
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = SerializeModelFile(content);
    PutUint32(bytes, offsets.*c.field, c.value);
    const LoadOutcome outcome = LoadAndDiscard(folder.Write("model.vks", bytes));
    EXPECT_EQ(outcome.status, c.expected);
    EXPECT_TRUE(outcome.empty);
    EXPECT_EQ(outcome.blocksLeft, 0u);
    EXPECT_LE(outcome.peakBytes, kMostBytesForASmallFile);
  }
}

TEST(SweepCountLimitsTest, LargeCountsThatTheFileHoldsStillLoad) {
  // The bound is the file, not a guess: 65536 vertices and as many skin points load.
  ModelFileContent content = SmallModel();
  while (content.vertexCount < 65536) AppendVertex(content, ModelVertex{});
  content.skinPoints.resize(65536);
  content.vertexSkinPoints.resize(65536, 65535);
  content.indices.back() = 65535;
  ScratchFolder folder;
  const LoadOutcome outcome = LoadAndDiscard(folder.Write("model.vks", SerializeModelFile(content)));
  EXPECT_EQ(outcome.status, S_OK);
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.blocksLeft, 0u);
}
