// Pictures from outside: every format read decodes as OpenCV's own reader would, and a header
// that declares more pixels than are read is refused before decoding, in every format.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "pose/PictureDecoding.h"

namespace {

// Only a view: the string must outlive the span and stay unchanged while it is in use.
std::span<const unsigned char> Span(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// A picture that shows which way is up: a bright left half over a dark right half, and a grey
// bottom row.
cv::Mat Marked() {
  // The sides differ on purpose: 48 wide and 32 high, so a quarter turn shows in the size as well
  // as in the pixels.
  cv::Mat picture(32, 48, CV_8UC3, cv::Scalar(40, 40, 40));
  picture(cv::Rect(0, 0, 24, 32)).setTo(cv::Scalar(220, 200, 180));
  picture.row(31).setTo(cv::Scalar(128, 128, 128));
  return picture;
}

std::string Encoded(const std::string& extension, const cv::Mat& picture, const std::vector<int>& parameters = {}) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(extension, picture, bytes, parameters)) << extension;
  return {bytes.begin(), bytes.end()};
}

// Overwrites size bytes in place, so the string must already reach that far. In two bytes 40000
// (0x9C40) becomes 9C 40 when big endian and 40 9C when little endian.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, int size, bool bigEndian) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (bigEndian ? size - 1 - i : i);
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
}

// The JPEG with an EXIF block that gives orientation 6 (turned a quarter clockwise to view).
std::string WithOrientationSix(const std::string& jpeg) {
  // The lengths are given because these literals contain zero bytes, at the first of which a plain
  // conversion to std::string would stop.
  std::string tiff("MM\0*\0\0\0\x08\0\x01", 10);
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12);
  tiff += std::string(4, '\0');
  std::string segment = "\xFF\xE1" + std::string(2, '\0') + std::string("Exif\0\0", 6) + tiff;
  // The length field counts itself but not the two marker bytes before it: the segment is 2 + 2 +
  // 6 + 26 = 36 bytes, so 34 is written.
  Put(segment, 2, segment.size() - 2, 2, true);
  // The block goes right after the two bytes that start every JPEG.
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The picture as a CMYK JPEG (its inks: the complement of each colour, no black).
std::string CmykJpeg(const cv::Mat& bgr) {
  std::vector<unsigned char> inks;
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b colour = bgr.at<cv::Vec3b>(y, x);
      // OpenCV stores blue first, so index 2 is red, whose complement is the first ink.
      inks.insert(inks.end(), {static_cast<unsigned char>(255 - colour[2]), static_cast<unsigned char>(255 - colour[1]),
                               static_cast<unsigned char>(255 - colour[0]), 255});
    }
  }
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With a null buffer and no flags the library allocates the output itself, which is why it is
  // copied into file before tjFree. A pitch of 0 means rows without padding.
  tjCompress2(compressor, inks.data(), bgr.cols, 0, bgr.rows, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95, 0);
  std::string file(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(compressor);
  return file;
}

}  // namespace

TEST(PictureDecoding, EveryFormatDecodesAsOpenCvReadsIt) {
  const cv::Mat picture = Marked();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"png", Encoded(".png", picture)},   {"jpeg", Encoded(".jpg", picture)},
      {"bmp", Encoded(".bmp", picture)},   {"ppm", Encoded(".ppm", picture)},
      {"tiff", Encoded(".tiff", picture)}, {"webp", Encoded(".webp", picture)},
      {"lossy webp", Encoded(".webp", picture, {cv::IMWRITE_WEBP_QUALITY, 90})},
      {"jpeg turned by its EXIF block", WithOrientationSix(Encoded(".jpg", picture))},
      {"cmyk jpeg", CmykJpeg(picture)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pose::LooksLikePicture(Span(c.bytes)));
    const cv::Mat expected = cv::imdecode(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()), cv::IMREAD_COLOR);
    ASSERT_FALSE(expected.empty());
    // Confirms that the reference itself was turned: 48 x 32 becomes 32 x 48. Otherwise two
    // unturned pictures would agree and prove nothing about the EXIF block.
    EXPECT_EQ(expected.cols, c.name == std::string("jpeg turned by its EXIF block") ? 32 : 48);
    cv::Mat decoded;
    EXPECT_EQ(pose::DecodePicture(Span(c.bytes), pose::PictureChannels::Bgr, decoded), "");
    // Type and size come first because cv::norm throws on matrices that differ in either.
    ASSERT_EQ(decoded.type(), CV_8UC3);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_LE(cv::norm(decoded, expected, cv::NORM_INF), 8.0);  // two JPEG decoders' rounding
  }
}

TEST(PictureDecoding, AHeaderDeclaringTooManyPixelsIsRefusedInEveryFormat) {
  const cv::Mat picture = Marked();
  std::string png = Encoded(".png", picture);
  // Width and height follow the 8-byte signature and the chunk's length and type. The chunk's
  // checksum is not updated, yet the refusal must still name the declared size.
  Put(png, 16, 40000, 4, true), Put(png, 20, 40000, 4, true);
  std::string jpeg = Encoded(".jpg", picture);
  const std::size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // After the marker come two bytes of length and one of precision, so the height is at 5 and the
  // width at 7.
  Put(jpeg, frame + 5, 40000, 2, true), Put(jpeg, frame + 7, 40000, 2, true);
  std::string bmp = Encoded(".bmp", picture);
  // A negative height marks rows stored from the top, so the size check has to go by its
  // magnitude.
  Put(bmp, 18, 40000, 4, false), Put(bmp, 22, static_cast<std::uint32_t>(-40000), 4, false);  // top down
  // A little-endian TIFF directory of two entries: a LONG width, a SHORT height.
  std::string tiff("II*\0\x08\0\0\0\x02\0", 10);
  for (const auto& [tag, type] : {std::pair{256, 4}, {257, 3}}) {
    std::string entry(12, '\0');
    Put(entry, 0, static_cast<std::uint64_t>(tag), 2, false);
    Put(entry, 2, static_cast<std::uint64_t>(type), 2, false);
    Put(entry, 4, 1, 4, false);
    // A SHORT fills only the first two of the four value bytes; the other two stay zero.
    Put(entry, 8, 40000, type == 4 ? 4 : 2, false);
    tiff += entry;
  }
  tiff += std::string(4, '\0');
  std::string lossy = Encoded(".webp", picture, {cv::IMWRITE_WEBP_QUALITY, 90});
  // The offsets below hold only for this kind of chunk, so the kind is checked before patching.
  ASSERT_EQ(lossy.substr(12, 4), "VP8 ");
  Put(lossy, 26, 16383, 2, false), Put(lossy, 28, 16383, 2, false);
  std::string lossless = Encoded(".webp", picture);
  ASSERT_EQ(lossless.substr(12, 4), "VP8L");
  // Lossless WebP stores each side less one in 14 bits, the height above the width, so 16382
  // declares 16383.
  Put(lossless, 21, 16382 | (std::uint64_t{16382} << 14), 4, false);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"png", png},
      {"jpeg", jpeg},
      {"bmp", bmp},
      {"ppm", "P6\n# a comment\n40000 40000\n255\n"},
      {"tiff", tiff},
      {"lossy webp", lossy},
      {"lossless webp", lossless},
      {"8192 x 8193, within each side but not in all", "P5 8192 8193 255\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat decoded;
    const std::string problem = pose::DecodePicture(Span(c.bytes), pose::PictureChannels::Bgr, decoded);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(problem.rfind("declares a picture of ", 0), 0u) << problem;
    EXPECT_TRUE(decoded.empty());
  }
  // The other side of the boundary in the last case: 8192 x 8192 is 67108864 pixels and passes,
  // while one more row makes 67117056 and is refused.
  EXPECT_EQ(pose::PictureSizeProblem(8192, 8192), "");
}
