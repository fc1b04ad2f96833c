// Sweeps over a small valid model file: every cut and every changed byte must give a status and
// leave the model loaded or empty, with nothing left allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/LoadOutcome.h"
#include "tests/support/ModelFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What no load of a file this small may hold at once: a few times the file, far from the
// gigabytes that a count trusted before its bytes were seen would ask for.
constexpr std::size_t kMostBytesForASmallFile = 1 << 20;

// A textured model of every section, with a second subset, and its texture beside it.
class SweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::uint8_t texel[4] = {10, 20, 30, 255};
    ASSERT_TRUE(WritePng(folder.path() / "skin.png", 2, 2, texel));
    ModelFileContent content = SmallModel(0x111C);
    content.subsets[0].textureName = u"skin.png";
    content.subsets.push_back(ModelFileSubset{});
    content.faceSubsets[1] = 1;
    bytes = SerializeModelFile(content);
    path = folder.Write("model.vks", bytes);
    // The first load may set up what the process keeps; the sweeps start after it.
    ASSERT_EQ(LoadAndDiscard(path).status, S_OK);
  }

  std::filesystem::path File() const { return folder.path() / "model.vks"; }

  ScratchFolder folder;
  Bytes bytes;
  std::u16string path;
};

std::string Describe(const LoadOutcome& outcome) {
  return "status " + std::to_string(outcome.status) + (outcome.loaded ? ", loaded" : "") +
         (outcome.empty ? ", empty" : "") + ", " + std::to_string(outcome.blocksLeft) +
         " blocks left, peak " + std::to_string(outcome.peakBytes) + " bytes";
}

}  // namespace

TEST_F(SweepTest, EveryCutFailsWithUnexpectedAndLeavesTheModelEmpty) {
  for (std::size_t size = bytes.size(); size-- > 0;) {
    std::filesystem::resize_file(File(), size);
    const LoadOutcome outcome = LoadAndDiscard(path);
    if (outcome.status != E_UNEXPECTED || !outcome.empty || outcome.blocksLeft != 0 ||
        outcome.peakBytes > kMostBytesForASmallFile) {
      ADD_FAILURE() << "cut to " << size << " bytes: " << Describe(outcome);
      break;
    }
  }
}

TEST_F(SweepTest, EveryChangedByteGivesAStatusAndALoadedOrEmptyModel) {
  // Low bit, sign bit of the byte (of the whole value at a number's last byte), and every bit.
  const std::uint8_t changes[] = {0x01, 0x80, 0xFF};
  std::fstream file(File(), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file);
  std::size_t loads = 0;
  std::size_t failures = 0;
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    for (std::uint8_t change : changes) {
      file.seekp(static_cast<std::streamoff>(offset));
      file.put(static_cast<char>(bytes[offset] ^ change));
      file.flush();
      const LoadOutcome outcome = LoadAndDiscard(path);
      ++loads;
      if (!IsSoundOutcome(outcome) || outcome.peakBytes > kMostBytesForASmallFile) {
        ADD_FAILURE() << "byte " << offset << " ^ " << int{change} << ": " << Describe(outcome);
        if (++failures == 10) return;
      }
    }
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(bytes[offset]));
  }
  file.flush();
  EXPECT_EQ(loads, bytes.size() * std::size(changes));
  EXPECT_EQ(LoadAndDiscard(path).status, S_OK);  // the file is whole again
}
