// Texture files the fuzzer found faults with: 16-bit PGM and PPM files, which the decoder's own
// widening to four channels read past its buffer for; headers that declare no texels, which came
// back as a texture; JPEG Huffman tables of more than 256 codes, which the decoder writes past.
// The test carries its own copy of the decoder, so the sanitizer build sees into it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <stb_image_write.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/JpegDecoding.h"
#include "render/Texture.h"

namespace {

std::vector<unsigned char> BytesOf(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

TEST(TextureDecodingTest, DecodesToFourChannelsOfTheImagesOwnSize) {
  struct Case {
    const char* name;
    std::string file;
    int width;
    int height;
    bool grey;
  };
  const Case cases[] = {
      {"16-bit grey", "P5\n3 2\n65535\n" + std::string(3 * 2 * 2, '\x7f'), 3, 2, true},
      {"16-bit colour", "P6\n2 2\n65535\n" + std::string(2 * 2 * 3 * 2, '\x40'), 2, 2, false},
      {"8-bit grey", "P5\n3 1\n255\n\x10\x20\x30", 3, 1, true},
      {"8-bit colour", "P6\n1 1\n255\n\x10\x20\x30", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(CreateTextureFromMemory(nullptr, BytesOf(c.file), texture), S_OK);
    EXPECT_EQ(texture->Width(), c.width);
    EXPECT_EQ(texture->Height(), c.height);
    const std::vector<std::uint8_t>& texels = texture->Pixels();
    ASSERT_EQ(texels.size(), static_cast<std::size_t>(c.width * c.height * 4));
    for (std::size_t i = 0; i < texels.size(); i += 4) {
      EXPECT_EQ(texels[i + 3], 0xFF) << "texel " << i / 4 << " is opaque";
      if (c.grey) {
        EXPECT_EQ(texels[i + 1], texels[i]);
        EXPECT_EQ(texels[i + 2], texels[i]);
      }
    }
  }
  // The 8-bit files keep their values exactly.
  std::unique_ptr<Texture> grey;
  ASSERT_EQ(CreateTextureFromMemory(nullptr, BytesOf("P5\n2 1\n255\n\x10\x20"), grey), S_OK);
  EXPECT_EQ(grey->Pixels(), (std::vector<std::uint8_t>{0x10, 0x10, 0x10, 0xFF,
                                                         0x20, 0x20, 0x20, 0xFF}));
  std::unique_ptr<Texture> colour;
  ASSERT_EQ(CreateTextureFromMemory(nullptr, BytesOf("P6\n1 1\n255\n\x10\x20\x30"), colour), S_OK);
  EXPECT_EQ(colour->Pixels(), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF}));
}

TEST(TextureDecodingTest, AShortNetpbmFileDecodesOrFailsWithoutReadingPastIt) {
  // Fewer sample bytes than the header declares: the decoder fills the rest, or refuses.
  for (const char* file : {"P5\n4 4\n65535\n\x01\x02", "P6\n4 4\n255\n\x01", "P5\n", "P6"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<Texture> texture;
    const HRESULT status = CreateTextureFromMemory(nullptr, BytesOf(file), texture);
    EXPECT_TRUE(status == S_OK || status == E_UNEXPECTED) << status;
    EXPECT_EQ(texture != nullptr, status == S_OK);
  }
}

TEST(TextureDecodingTest, AnImageWithoutTexelsIsNoTexture) {
  const std::string hdrHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"HDR of width 0", hdrHeader + "-Y 3 +X 0\n" + std::string("\x81\x00\x00\x80", 4)},
      {"HDR of height 0", hdrHeader + "-Y 0 +X 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Texture> texture;
    EXPECT_EQ(CreateTextureFromMemory(nullptr, BytesOf(c.file), texture), E_UNEXPECTED);
    EXPECT_EQ(texture, nullptr);
  }
}

namespace {

std::vector<unsigned char> SmallJpeg() {
  const std::uint8_t texels[4 * 4 * 3] = {10, 200, 30, 40, 50, 60, 70, 80, 90, 250};
  std::vector<unsigned char> file;
  const auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<unsigned char*>(data);
    static_cast<std::vector<unsigned char>*>(context)->insert(
        static_cast<std::vector<unsigned char>*>(context)->end(), bytes, bytes + size);
  };
  stbi_write_jpg_to_func(append, &file, 4, 4, 3, texels, 90);
  return file;
}

// Where the first Huffman table's 16 counts start.
std::size_t FirstHuffmanCounts(const std::vector<unsigned char>& file) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC4) return i + 5;  // marker, length, class and slot
  }
  return 0;
}

}  // namespace

TEST(TextureDecodingTest, AJpegHuffmanTableOfMoreThan256CodesIsRefused) {
  const std::vector<unsigned char> valid = SmallJpeg();
  const std::size_t counts = FirstHuffmanCounts(valid);
  ASSERT_NE(counts, 0u);
  std::unique_ptr<Texture> texture;
  ASSERT_EQ(CreateTextureFromMemory(nullptr, valid, texture), S_OK);
  EXPECT_EQ(texture->Width(), 4);

  const struct {
    const char* name;
    int total;
  } cases[] = {
      {"257 codes", 257},
      {"every count 255", 16 * 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> file = valid;
    // Spread the total over the 16 counts from the longest codes down.
    int left = c.total;
    for (std::size_t i = 16; i-- > 0;) {
      const int count = left > 255 ? 255 : left;
      file[counts + i] = static_cast<unsigned char>(count);
      left -= count;
    }
    EXPECT_EQ(CreateTextureFromMemory(nullptr, file, texture), E_UNEXPECTED);
    EXPECT_EQ(texture, nullptr);
  }
}

namespace {

std::vector<unsigned char> ProgressiveJpeg() {
  std::vector<unsigned char> texels(16 * 16 * 3);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 7);
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(compressor, texels.data(), 16, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_444, 90,
              TJFLAG_PROGRESSIVE);
  std::vector<unsigned char> file(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(compressor);
  return file;
}

// The offset of the last start-of-scan marker.
std::size_t LastScan(const std::vector<unsigned char>& file) {
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) last = i;
  }
  return last;
}

}  // namespace

// Damaged JPEGs are refused instead of being patched up by the decoder, so that neither grey
// pictures of a header's size nor thousands of scans of a small file reach the program.
TEST(TextureDecodingTest, DamagedJpegsAreRefused) {
  const std::vector<unsigned char> valid = ProgressiveJpeg();
  std::unique_ptr<Texture> texture;
  ASSERT_EQ(CreateTextureFromMemory(nullptr, valid, texture), S_OK);
  const std::size_t lastScan = LastScan(valid);
  ASSERT_GT(lastScan, 0u);
  const std::vector<unsigned char> scan(valid.begin() + static_cast<std::ptrdiff_t>(lastScan),
                                        valid.end() - 2);  // up to the end-of-image marker

  std::vector<unsigned char> manyScans(valid.begin(), valid.end() - 2);
  for (int i = 0; i < 3000; ++i) manyScans.insert(manyScans.end(), scan.begin(), scan.end());
  manyScans.insert(manyScans.end(), {0xFF, 0xD9});

  // The frame declares 4096 x 4096, the data is that of 16 x 16.
  std::vector<unsigned char> cut = valid;
  for (std::size_t i = 0; i + 8 < cut.size(); ++i) {
    if (cut[i] == 0xFF && (cut[i + 1] == 0xC0 || cut[i + 1] == 0xC2)) {
      cut[i + 5] = 0x10, cut[i + 6] = 0x00, cut[i + 7] = 0x10, cut[i + 8] = 0x00;
      break;
    }
  }
  const std::vector<unsigned char> truncated(valid.begin(), valid.begin() + valid.size() / 2);

  const struct {
    const char* name;
    const std::vector<unsigned char>& file;
  } cases[] = {
      {"3000 repeated scans", manyScans},
      {"a frame larger than its data", cut},
      {"cut in half", truncated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateTextureFromMemory(nullptr, c.file, texture), E_UNEXPECTED);
    EXPECT_EQ(texture, nullptr);
  }
}

TEST(TextureDecodingTest, JpegFilesTheImageDecoderMisreadsGiveAStatus) {
  // A scan using a Huffman table defined only after it began: the general decoder read outside
  // the table on this file.
  std::ifstream file(SORVELIN_FUZZ_REPRODUCERS "/jpeg-huffman-symbol-outside-table.jpg",
                     std::ios::binary);
  ASSERT_TRUE(file);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  std::unique_ptr<Texture> texture;
  const HRESULT status = CreateTextureFromMemory(nullptr, bytes, texture);
  EXPECT_TRUE(status == S_OK || status == E_UNEXPECTED);
  EXPECT_EQ(texture != nullptr, status == S_OK);
}

TEST(TextureDecodingTest, ImagesLargerThanAnyTextureAreRefusedBeforeDecoding) {
  const struct {
    const char* name;
    std::vector<unsigned char> file;
  } cases[] = {
      // An uncompressed true-colour TGA header declaring 65535 x 65535 texels and no data.
      {"tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8}},
      // A JPEG whose frame declares 20000 x 20000.
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x4E, 0x20, 0x4E, 0x20, 1, 1, 0x11, 0,
                0xFF, 0xD9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Texture> texture;
    EXPECT_EQ(CreateTextureFromMemory(nullptr, c.file, texture), E_UNEXPECTED);
    EXPECT_EQ(texture, nullptr);
  }
}

// A 16 x 16 progressive file whose frame declares 16384 x 16384 is damaged data, refused as such
// before the 1 GiB of its declared texels is asked for: in a process that cannot have that much
// it is E_UNEXPECTED, never E_OUTOFMEMORY.
TEST(TextureDecodingTest, AFrameLargerThanItsDataIsRefusedBeforeItsMemoryIsAskedFor) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than the limit this test sets";
#else
  std::vector<unsigned char> file = ProgressiveJpeg();
  bool declared = false;
  for (std::size_t i = 0; i + 8 < file.size() && !declared; ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC2) {
      file[i + 5] = 0x40, file[i + 6] = 0x00, file[i + 7] = 0x40, file[i + 8] = 0x00;
      declared = true;
    }
  }
  ASSERT_TRUE(declared);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(ReadJpegSize(file, width, height));
  ASSERT_EQ(width, 16384);
  EXPECT_FALSE(DecodesWhole(file));
  // What this process has mapped, and 512 MiB more.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const std::size_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (std::size_t{512} << 20);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit space{limit, limit};
    std::vector<std::uint8_t> rgba;
    const bool refused = ::setrlimit(RLIMIT_AS, &space) == 0 &&
                         DecodeJpeg(file, 16384, width, height, rgba) == E_UNEXPECTED;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}
