/*
 * Decodes embedded PNG resources with libpng and checks them as stored, by palette index, palette
 * and transparency, without drawing anything. A small reader feeds libpng from memory, and the
 * decoder keeps the indices unexpanded, so the tests can compare index values directly. The sheet
 * is checked pixel by pixel against a circle formula, the icons by format and coverage. The last
 * test only searches the embedded effect text for its technique.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

namespace {

// What an indexed PNG holds, one palette index a pixel.
struct IndexedPng {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  // The depth in the file, 4 for the icons, although pixels holds a whole byte for each index.
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  std::vector<png_color> palette;
  // Alpha by palette index, starting at index 0. It may be shorter than the palette; the indices
  // past its end are opaque.
  std::vector<png_byte> transparency;
  std::vector<png_byte> pixels;
};

// Borrows the bytes. The position must not pass the size, or the subtraction in ReadFromMemory
// would wrap around.
struct MemoryReader {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // A libpng read callback has to deliver the full count or not return. png_error jumps back to
  // the setjmp in DecodeIndexedPng, so the copy below is not reached.
  if (count > reader->size - reader->at) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes + reader->at, count);
  reader->at += count;
}

// Header, palette and transparency; the pixels once the sizes are known. Only plain data lives
// in this frame, so libpng's long jump on an error skips no destructor.
bool DecodeIndexedPng(std::span<const unsigned char> bytes, IndexedPng* out) {
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Control comes here a second time, with a nonzero value, when libpng reports an error further
  // down. The null test stands first because png_jmpbuf needs a valid png. After a failure, out
  // may be partly filled.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colorType,
               &out->interlace, nullptr, nullptr);
  png_colorp palette = nullptr;
  int paletteSize = 0;
  if (png_get_PLTE(png, info, &palette, &paletteSize) != 0) {
    // The entries belong to libpng and go away with the read structure, so they are copied; the
    // same holds for the alpha values below.
    out->palette.assign(palette, palette + paletteSize);
  }
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0) {
    out->transparency.assign(alpha, alpha + alphaCount);
  }
  // Without this a 4-bit row would hold two pixels a byte. It has to be set before
  // png_read_update_info, and the buffer size of width x height relies on it.
  png_set_packing(png);  // one index a byte
  png_read_update_info(png, info);
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
  for (png_uint_32 y = 0; y < out->height; ++y) {
    png_read_row(png, &out->pixels[static_cast<std::size_t>(y) * out->width], nullptr);
  }
  // Reads on through the closing chunk, so a file cut off after its pixels fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A failed decode is recorded but does not stop the test, which then gets an empty or partial
// image; sizes need an ASSERT before anything is indexed.
IndexedPng Decode(std::string_view resource) {
  IndexedPng image;
  EXPECT_TRUE(DecodeIndexedPng(FindResource(resource), &image)) << resource;
  return image;
}

png_byte IndexAt(const IndexedPng& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
}

bool SameColour(const png_color& a, const png_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(StatusSheet, IndexedWithIndexZeroTransparent) {
  const IndexedPng sheet = Decode("PNG_APP");
  EXPECT_EQ(sheet.width, 256u);
  EXPECT_EQ(sheet.height, 256u);
  EXPECT_EQ(sheet.bitDepth, 8);
  EXPECT_EQ(sheet.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(sheet.interlace, PNG_INTERLACE_NONE);
  ASSERT_EQ(sheet.palette.size(), 256u);
  EXPECT_TRUE(SameColour(sheet.palette[251], png_color{255, 255, 0}));
  EXPECT_TRUE(SameColour(sheet.palette[249], png_color{255, 0, 0}));
  ASSERT_EQ(sheet.transparency.size(), 1u);  // every other index stays opaque
  EXPECT_EQ(sheet.transparency[0], 0);
}

// Each disc has radius 16 and fills a cell of 32 x 32, the two side by side in the top left corner
// of the sheet.
TEST(StatusSheet, TwoDiscsOfEightHundredTwelvePixelsAndNothingElse) {
  const IndexedPng sheet = Decode("PNG_APP");
  ASSERT_EQ(sheet.pixels.size(), 256u * 256u);
  const struct {
    const char* name;
    int cellX;
    png_byte index;
  } cells[] = {{"yellow", 0, 251}, {"red", 32, 249}};
  int discPixels = 0;
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.name);
    int count = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Measures from the pixel's centre. In row 0, column 12 gives 3.5² + 15.5² = 252.5, inside
        // 256, while column 11 gives 4.5² + 15.5² = 260.5, outside.
        const double dx = x + 0.5 - 16.0;
        const double dy = y + 0.5 - 16.0;
        const png_byte expected = dx * dx + dy * dy <= 256.0 ? cell.index : 0;
        EXPECT_EQ(IndexAt(sheet, cell.cellX + x, y), expected) << x << ", " << y;
        // Counts the formula's pixels, not the sheet's, so the 812 below checks the formula
        // itself.
        count += expected != 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(count, 812);
    // Rows 0 and 31 span x 12 to 19; rows 12 to 19 span the whole cell.
    for (const int row : {0, 31}) {
      EXPECT_EQ(IndexAt(sheet, cell.cellX + 11, row), 0);
      EXPECT_EQ(IndexAt(sheet, cell.cellX + 12, row), cell.index);
      EXPECT_EQ(IndexAt(sheet, cell.cellX + 19, row), cell.index);
      EXPECT_EQ(IndexAt(sheet, cell.cellX + 20, row), 0);
    }
    for (int row = 12; row <= 19; ++row) {
      EXPECT_EQ(IndexAt(sheet, cell.cellX, row), cell.index);
      EXPECT_EQ(IndexAt(sheet, cell.cellX + 31, row), cell.index);
    }
    discPixels += count;
  }
  // Counts over the whole sheet. The discs account for 2 x 812 = 1624, so one stray pixel outside
  // the two cells breaks the equality.
  int nonZero = 0;
  for (const png_byte index : sheet.pixels) nonZero += index != 0 ? 1 : 0;
  EXPECT_EQ(nonZero, discPixels);
}

TEST(StatusSheet, IconsAreThirtyTwoSquareInSixteenColours) {
  for (const char* name : {"ICON_APP", "ICON_APP_MIN"}) {
    SCOPED_TRACE(name);
    const IndexedPng icon = Decode(name);
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(icon.bitDepth, 4);
    EXPECT_EQ(icon.palette.size(), 16u);
    // Index 0 counts as background. The strict bounds below refuse both an empty icon and one
    // filled to the edges.
    int drawn = 0;
    for (const png_byte index : icon.pixels) drawn += index != 0 ? 1 : 0;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 32 * 32);  // transparent around the figure
  }
}

// Looks for the declaration only; nothing is compiled here.
TEST(StatusSheet, EffectSourceIsEmbedded) {
  const std::span<const unsigned char> source = FindResource("SKIN_MESH_EFFECT_FX");
  const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
  EXPECT_NE(text.find("@technique SkinMeshEffectTech"), std::string_view::npos);
}

}  // namespace
