/*
 * Decodes picture bytes into a cv::Mat in a fixed order: recognise the format by its signature,
 * read the size its header declares, hold that size to the limits, and only then decode.
 * FormatOf's answer selects the size reader, and TiffSize relies on it, indexing the signature
 * bytes without a check of its own. JPEGs go to DecodeJpegInto, the other formats to cv::imdecode.
 * No state is kept between calls. Failure comes back as a message and success as an empty string;
 * DecodePicture turns memory and OpenCV exceptions into messages too.
 */
#include "pose/PictureDecoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/SafeFile.h"
#include "render/JpegDecoding.h"

namespace pose {

namespace {

using Bytes = std::span<const unsigned char>;

enum class Format { Unknown, Png, Jpeg, Bmp, Netpbm, Tiff, WebP };

// A predicate without a subject, because messages are returned without the file's name.
constexpr const char* kUnreadable = "is not a readable picture (damaged or cut off?)";

bool StartsWith(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The number whose lowest byte comes first: 34 12 (hex) gives 0x1234, as the loop runs from the
// last byte back. There is no bounds check here, so callers make sure that at + size lies within
// bytes; size is at most 8, or the high bytes would be shifted out.
std::uint64_t Little(Bytes bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

// The same with the highest byte first, so 12 34 (hex) gives 0x1234. The caller checks the bounds
// here too.
std::uint64_t Big(Bytes bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// Tests only the first 12 bytes at most, each after a length check, so a short or empty head is
// Unknown and not an error.
Format FormatOf(Bytes head) {
  if (StartsWith(head, "\x89PNG\r\n\x1a\n")) return Format::Png;
  if (StartsWith(head, "\xFF\xD8")) return Format::Jpeg;
  if (StartsWith(head, "BM")) return Format::Bmp;
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return Format::Netpbm;
  // The explicit length keeps the zero byte in the prefix. Without it the view would end at the
  // zero, and "MM" alone would pass for a TIFF.
  if (StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
      StartsWith(head, std::string_view("II+\0", 4)) || StartsWith(head, std::string_view("MM\0+", 4))) {
    return Format::Tiff;
  }
  if (head.size() >= 12 && StartsWith(head, "RIFF") && std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
    return Format::WebP;
  }
  return Format::Unknown;
}

struct Size {
  std::uint64_t width = 0, height = 0;
};

// The 8-byte signature and the chunk's 4-byte length put the name IHDR at 12, the width at 16 and
// the height at 20, hence the 24 bytes needed.
std::optional<Size> PngSize(Bytes bytes) {
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return Size{Big(bytes, 16, 4), Big(bytes, 20, 4)};
}

std::optional<Size> JpegSize(Bytes bytes) {
  int width = 0;
  int height = 0;
  if (!ReadJpegSize(bytes, width, height)) return std::nullopt;
  return Size{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)};
}

// The 14-byte file header is followed by the info header, which begins with its own size. A size
// of 12 marks the old short form with 16-bit sides; otherwise the sides have 32 bits, and the
// height ends at byte 26.
std::optional<Size> BmpSize(Bytes bytes) {
  if (bytes.size() < 26) return std::nullopt;
  if (Little(bytes, 14, 4) == 12) return Size{Little(bytes, 18, 2), Little(bytes, 20, 2)};
  // Width and height are signed; a negative height stores the rows top down.
  const auto width = static_cast<std::int32_t>(Little(bytes, 18, 4));
  const auto height = static_cast<std::int32_t>(Little(bytes, 22, 4));
  if (width <= 0) return std::nullopt;
  // The height is widened to 64 bits before its sign is turned, since the lowest 32-bit value has
  // no positive counterpart. A height of -480 gives 480.
  return Size{static_cast<std::uint64_t>(width),
              static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height)};
}

// The header's next number, after blanks and comments; nothing when there is none.
std::optional<std::uint64_t> NetpbmNumber(Bytes bytes, std::size_t& at) {
  while (at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    } else if (std::isspace(bytes[at])) {
      ++at;
    } else {
      break;
    }
  }
  if (at == bytes.size() || !std::isdigit(bytes[at])) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < bytes.size() && std::isdigit(bytes[at]); ++at) {
    // Capped at 2^40 at each digit, so a long run of digits cannot overflow and wrap round to a
    // small number. The cap is far above the largest side, so PictureSizeProblem still refuses it.
    value = std::min<std::uint64_t>(value * 10 + (bytes[at] - '0'), std::uint64_t{1} << 40);
  }
  return value;
}

std::optional<Size> NetpbmSize(Bytes bytes) {
  // Skips the two signature characters, P and a digit. NetpbmNumber then moves at along, so the
  // width must be read before the height.
  std::size_t at = 2;
  const std::optional<std::uint64_t> width = NetpbmNumber(bytes, at);
  const std::optional<std::uint64_t> height = width ? NetpbmNumber(bytes, at) : std::nullopt;
  if (!height) return std::nullopt;
  return Size{*width, *height};
}

// The first directory's ImageWidth and ImageLength, in classic or big TIFF.
std::optional<Size> TiffSize(Bytes bytes) {
  const bool little = bytes[0] == 'I';
  // Offsets come from the file and can be anything. Comparing at with the size first keeps the
  // subtraction from wrapping, and the subtraction avoids an at + size that could overflow.
  const auto read = [&](std::uint64_t at, std::size_t size) -> std::optional<std::uint64_t> {
    if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
    return little ? Little(bytes, at, size) : Big(bytes, at, size);
  };
  // A plus sign in place of the star marks big TIFF, at index 2 in little-endian files and at
  // index 3 in big-endian ones. Offsets and the entry count then take 8 bytes, and an entry 20
  // instead of 12.
  const bool big = bytes[2] == '+' || bytes[3] == '+';
  const std::size_t offsetSize = big ? 8 : 4;
  const std::size_t countSize = big ? 8 : 2;
  const std::size_t entrySize = big ? 20 : 12;
  const std::optional<std::uint64_t> directory = read(big ? 8 : 4, offsetSize);
  const std::optional<std::uint64_t> count = directory ? read(*directory, countSize) : std::nullopt;
  if (!count) return std::nullopt;
  Size size;
  // The count is the file's own claim, so the loop is bounded whatever it says.
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*count, 4096); ++i) {
    const std::uint64_t entry = *directory + countSize + i * entrySize;
    const std::optional<std::uint64_t> tag = read(entry, 2);
    const std::optional<std::uint64_t> type = read(entry + 2, 2);
    if (!tag || !type) return std::nullopt;
    if (*tag != 256 && *tag != 257) continue;
    // An entry holds its tag (2 bytes), type (2) and value count (4 or 8), then the value: at 8 in
    // a classic entry, at 12 in a big one.
    const std::uint64_t valueAt = entry + 4 + offsetSize;
    // Type 3 is a 16-bit number, 4 a 32-bit and 16 a 64-bit one. A side of another type makes the
    // whole size unknown, and the picture is refused.
    const std::size_t valueSize = *type == 3 ? 2 : *type == 4 ? 4 : *type == 16 ? 8 : 0;
    const std::optional<std::uint64_t> value = valueSize ? read(valueAt, valueSize) : std::nullopt;
    if (!value) return std::nullopt;
    // A repeated tag counts at its largest, whichever of them a decoder takes.
    std::uint64_t& side = *tag == 256 ? size.width : size.height;
    side = std::max(side, *value);
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

// The first chunk's name is at 12 and its data starts at 20. Each kind of chunk keeps the size
// elsewhere.
std::optional<Size> WebPSize(Bytes bytes) {
  if (bytes.size() < 30) return std::nullopt;
  if (std::memcmp(bytes.data() + 12, "VP8 ", 4) == 0) {
    // The sides are the low 14 bits; the two bits above them are a scaling hint and must be masked
    // off.
    return Size{Little(bytes, 26, 2) & 0x3FFF, Little(bytes, 28, 2) & 0x3FFF};
  }
  if (std::memcmp(bytes.data() + 12, "VP8L", 4) == 0) {
    // Two 14-bit fields packed one after the other, each storing the side less one: a stored 639
    // means 640.
    const std::uint64_t bits = Little(bytes, 21, 4);
    return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (std::memcmp(bytes.data() + 12, "VP8X", 4) == 0) {
    return Size{Little(bytes, 24, 3) + 1, Little(bytes, 27, 3) + 1};
  }
  return std::nullopt;
}

std::optional<Size> DeclaredSize(Format format, Bytes bytes) {
  switch (format) {
    case Format::Png: return PngSize(bytes);
    case Format::Jpeg: return JpegSize(bytes);
    case Format::Bmp: return BmpSize(bytes);
    case Format::Netpbm: return NetpbmSize(bytes);
    case Format::Tiff: return TiffSize(bytes);
    case Format::WebP: return WebPSize(bytes);
    case Format::Unknown: break;
  }
  return std::nullopt;
}

// A JPEG decoder fills a cut-off file with grey and calls it a picture: a JPEG must end with
// its end marker.
bool IsCutOffJpeg(Bytes bytes) {
  std::size_t end = bytes.size();
  while (end > 2 && bytes[end - 1] == 0x00) --end;  // padding some writers add
  return !(end >= 4 && bytes[end - 2] == 0xFF && bytes[end - 1] == 0xD9);
}

// The orientation an EXIF block before the first scan gives (1 to 8), 1 when there is none.
int JpegOrientation(Bytes bytes) {
  // Starts after the two-byte start marker and goes from segment to segment.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = Big(bytes, at + 2, 2);
    // The length counts its own two bytes, so less than 2 is invalid, and length - 2 below would
    // wrap.
    if (length < 2 || at + 2 + length > bytes.size()) break;
    const Bytes segment = bytes.subspan(at + 4, length - 2);
    // 14 bytes are the 6 of the Exif name and the 8 of a TIFF header, which is what offsets in the
    // block count from.
    if (marker == 0xE1 && StartsWith(segment, std::string_view("Exif\0\0", 6)) && segment.size() >= 14) {
      const Bytes tiff = segment.subspan(6);
      const bool little = tiff[0] == 'I';
      const auto read = [&](std::size_t offset, std::size_t size) -> std::optional<std::uint64_t> {
        if (offset > tiff.size() || tiff.size() - offset < size) return std::nullopt;
        return little ? Little(tiff, offset, size) : Big(tiff, offset, size);
      };
      const std::optional<std::uint64_t> directory = read(4, 4);
      const std::optional<std::uint64_t> count = directory ? read(*directory, 2) : std::nullopt;
      // Testing count first also covers a missing directory, so *directory is read only when it is
      // there.
      for (std::uint64_t i = 0; count && i < *count; ++i) {
        const std::size_t entry = *directory + 2 + i * 12;
        const std::optional<std::uint64_t> tag = read(entry, 2);
        if (!tag) break;
        if (*tag != 0x0112) continue;
        // In a 12-byte entry the value follows tag, type and count, at 8. A value outside 1 to 8
        // is treated as upright.
        const std::optional<std::uint64_t> value = read(entry + 8, 2);
        return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 1;
      }
      return 1;
    }
    at += 2 + length;
  }
  return 1;
}

// Turns a picture upright as OpenCV's own reader does for an EXIF orientation.
void TurnUpright(cv::Mat& picture, int orientation) {
  // Orientations 5 to 8 transpose and so swap the sides: 400x300 becomes 300x400. For 6,
  // transposing and then mirroring left to right is a quarter turn clockwise, which takes the top
  // left pixel to the top right.
  switch (orientation) {
    case 2: cv::flip(picture, picture, 1); break;
    case 3: cv::flip(picture, picture, -1); break;
    case 4: cv::flip(picture, picture, 0); break;
    case 5: cv::transpose(picture, picture); break;
    case 6: cv::transpose(picture, picture); cv::flip(picture, picture, 1); break;
    case 7: cv::transpose(picture, picture); cv::flip(picture, picture, -1); break;
    case 8: cv::transpose(picture, picture); cv::flip(picture, picture, 0); break;
    default: break;
  }
}

// The size has passed PictureSizeProblem by now, so the casts to int and the product below cannot
// overflow.
std::string DecodeJpegPicture(Bytes bytes, const Size& size, PictureChannels channels, cv::Mat& picture) {
  if (IsCutOffJpeg(bytes)) return "is a cut-off JPEG picture (no end marker)";
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  // For large pictures this check comes before create, so their memory is set aside only once the
  // data has passed it.
  if (size.width * size.height * 3 > kJpegCheckedAboveBytes && !DecodesWhole(bytes)) return kUnreadable;
  picture.create(height, width, CV_8UC3);
  if (DecodeJpegInto(bytes, JpegPixels::Bgr, width, height, picture.data, picture.step) != S_OK) {
    // Leaves no partly filled picture behind with the message.
    picture.release();
    return kUnreadable;
  }
  if (channels == PictureChannels::Bgr) TurnUpright(picture, JpegOrientation(bytes));
  return {};
}

std::string DecodeOtherPicture(Bytes bytes, PictureChannels channels, cv::Mat& picture) {
  // A header over the bytes, not a copy of them.
  const cv::Mat data(1, static_cast<int>(bytes.size()), CV_8U, const_cast<unsigned char*>(bytes.data()));
  // IMREAD_COLOR gives 8-bit BGR; IMREAD_UNCHANGED keeps grey, alpha and 16-bit samples as stored.
  picture = cv::imdecode(data, channels == PictureChannels::Bgr ? cv::IMREAD_COLOR : cv::IMREAD_UNCHANGED);
  if (picture.empty()) return kUnreadable;
  // 65535 / 257 is exactly 255, so full white stays full white.
  if (picture.depth() == CV_16U) picture.convertTo(picture, CV_8U, 1.0 / 257.0);
  return {};
}

}  // namespace

std::string PictureSizeProblem(std::uint64_t width, std::uint64_t height) {
  const auto side = static_cast<std::uint64_t>(kMaxPictureSide);
  // The sides are tested before the product: with both at most 16384 it cannot overflow. 16384 x
  // 4096 just passes; 16384 x 16384 fails on the total.
  if (width <= side && height <= side && width * height <= static_cast<std::uint64_t>(kMaxPicturePixels)) return {};
  return "declares a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels (at most " +
         std::to_string(kMaxPictureSide) + " a side and " + std::to_string(kMaxPicturePixels) + " in all are read)";
}

bool LooksLikePicture(std::span<const unsigned char> head) { return FormatOf(head) != Format::Unknown; }

// The picture is emptied first and again on failure, so a returned message goes with an empty
// picture, never with the caller's previous one.
std::string DecodePicture(std::span<const unsigned char> bytes, PictureChannels channels, cv::Mat& picture) {
  picture.release();
  const Format format = FormatOf(bytes);
  if (format == Format::Unknown) {
    return "is not a picture in a format read here (PNG, JPEG, BMP, PBM, PGM, PPM, TIFF or WebP)";
  }
  // OpenCV's matrix header counts its columns in an int, and DecodeOtherPicture casts the byte
  // count to one.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return "is larger than a picture may be";
  const std::optional<Size> size = DeclaredSize(format, bytes);
  // A header that gives no size is refused here, so no decoder runs on a size that was not
  // checked.
  if (!size || size->width == 0 || size->height == 0) return kUnreadable;
  if (std::string problem = PictureSizeProblem(size->width, size->height); !problem.empty()) return problem;
  try {
    return format == Format::Jpeg ? DecodeJpegPicture(bytes, *size, channels, picture)
                                  : DecodeOtherPicture(bytes, channels, picture);
  } catch (const std::bad_alloc&) {
    picture.release();
    return "is a picture too large for the memory at hand";
  } catch (const cv::Exception&) {
    picture.release();
    return kUnreadable;
  }
}

std::string ReadPicture(const std::string& path, PictureChannels channels, cv::Mat& picture) {
  picture.release();
  const FileContents file = ReadRegularFile(path, kMaxPictureFileBytes);
  if (file.problem != FileProblem::None) return file.reason;
  const auto* data = reinterpret_cast<const unsigned char*>(file.bytes.data());
  return DecodePicture({data, file.bytes.size()}, channels, picture);
}

}  // namespace pose
