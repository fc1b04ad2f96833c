/*
 * Turns JPEG bytes into RGBA or BGR rows through TurboJPEG; every decompressor handle lives within
 * one call, so calls share no state. DecodeJpeg is the full path: it reads the size from the
 * header, tries a large picture at an eighth, then allocates and hands over to DecodeJpegInto.
 * That function also serves callers that bring their own rows, and turns aside to DecodeCmykAsBgr
 * when BGR is wanted from an ink file. The trial and the real decode use the same flags, so a
 * warning that stops one counts in the other too.
 */
#include "render/JpegDecoding.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>
#include <new>

namespace {

// unique_ptr calls this only for a handle that is not null, so a failed tjInitDecompress needs no
// cleanup.
struct DecompressorDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDeleter>;

// Damaged data is refused, not patched up: a warning stops the decoder and fails the texture (a
// short file would otherwise become a picture of grey of whatever size its header declares), and
// a progressive file may not have more scans than any encoder writes, each of which costs a pass
// over the whole picture.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

constexpr int kCheckScale = 8;

// TurboJPEG takes the length as unsigned long, which has 32 bits on some platforms; passing this
// test first makes the later casts of bytes.size() lossless.
bool FitsDecoder(std::span<const unsigned char> bytes) {
  return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(ULONG_MAX);
}

}  // namespace

bool LooksLikeJpeg(std::span<const unsigned char> bytes) {
  return !bytes.empty() && bytes[0] == 0xFF;
}

bool ReadJpegSize(std::span<const unsigned char> bytes, int& width, int& height) {
  width = 0;
  height = 0;
  if (!FitsDecoder(bytes)) return false;
  const Decompressor decompressor(tjInitDecompress());
  if (!decompressor) return false;
  int subsampling = 0;
  int colorspace = 0;
  return tjDecompressHeader3(decompressor.get(), bytes.data(),
                             static_cast<unsigned long>(bytes.size()), &width, &height,
                             &subsampling, &colorspace) == 0;
}

namespace {

bool IsCmyk(void* decompressor, std::span<const unsigned char> bytes) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  return tjDecompressHeader3(decompressor, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                             &subsampling, &colorspace) == 0 &&
         (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK);
}

// The decoder gives CMYK files only as their inks; they become BGR as OpenCV's own reader turns
// them (each ink scaled by the black).
HRESULT DecodeCmykAsBgr(void* decompressor, std::span<const unsigned char> bytes, int width, int height,
                        std::uint8_t* pixels, std::size_t pitch) {
  std::vector<std::uint8_t> inks;
  try {
    inks.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A pitch of 0 means rows packed width * 4 bytes apart, which is how the loop below steps
  // through inks.
  if (tjDecompress2(decompressor, bytes.data(), static_cast<unsigned long>(bytes.size()), inks.data(), width, 0,
                    height, TJPF_CMYK, kDecodeFlags) != 0) {
    return E_UNEXPECTED;
  }
  // Takes from black the share the ink lacks: ink 128 with black 200 gives 200 - (127 * 200 >> 8)
  // = 200 - 99 = 101. The result stays between 0 and black, so the cast loses nothing.
  const auto toColour = [](int ink, int black) { return static_cast<std::uint8_t>(black - ((255 - ink) * black >> 8)); };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = inks.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    std::uint8_t* to = pixels + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < width; ++x, from += 4, to += 3) {
      // The inks come as cyan, magenta, yellow, black. Yellow governs blue and cyan governs red,
      // so reading them backwards writes BGR.
      to[0] = toColour(from[2], from[3]);
      to[1] = toColour(from[1], from[3]);
      to[2] = toColour(from[0], from[3]);
    }
  }
  return S_OK;
}

}  // namespace

HRESULT DecodeJpegInto(std::span<const unsigned char> bytes, JpegPixels order, int width, int height,
                       std::uint8_t* pixels, std::size_t pitch) {
  // The pitch is bounded because TurboJPEG takes it as an int.
  if (!FitsDecoder(bytes) || width < 1 || height < 1 || pitch > static_cast<std::size_t>(INT_MAX)) {
    return E_UNEXPECTED;
  }
  const Decompressor decompressor(tjInitDecompress());
  if (!decompressor) return E_OUTOFMEMORY;
  // An unreadable header counts as not CMYK here and is refused by the ordinary decode below.
  if (order == JpegPixels::Bgr && IsCmyk(decompressor.get(), bytes)) {
    return DecodeCmykAsBgr(decompressor.get(), bytes, width, height, pixels, pitch);
  }
  const int format = order == JpegPixels::Rgba ? TJPF_RGBA : TJPF_BGR;
  const int result =
      tjDecompress2(decompressor.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), pixels,
                    width, static_cast<int>(pitch), height, format, kDecodeFlags);
  return result == 0 ? S_OK : E_UNEXPECTED;
}

bool DecodesWhole(std::span<const unsigned char> bytes) {
  int width = 0;
  int height = 0;
  if (!ReadJpegSize(bytes, width, height) || width < 1 || height < 1) return false;
  // The decoder picks its eighth scale for the smallest size that holds an eighth of the picture.
  const int smallWidth = (width + kCheckScale - 1) / kCheckScale;
  // Rounded up like the width: a side of 1001 needs 126, since an eighth-scale picture would not
  // fit in 125.
  const int smallHeight = (height + kCheckScale - 1) / kCheckScale;
  const Decompressor decompressor(tjInitDecompress());
  if (!decompressor) return false;
  std::vector<std::uint8_t> small;
  try {
    // For 16384 x 16384 this is 2048 * 2048 * 3 bytes, 12 MiB, against 1 GiB for the full RGBA
    // picture.
    small.resize(static_cast<std::size_t>(smallWidth) * static_cast<std::size_t>(smallHeight) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return tjDecompress2(decompressor.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), small.data(),
                       smallWidth, 0, smallHeight, TJPF_RGB, kDecodeFlags) == 0;
}

HRESULT DecodeJpeg(std::span<const unsigned char> bytes, int maxSide, int& width, int& height,
                   std::vector<std::uint8_t>& rgba) {
  width = 0;
  height = 0;
  rgba.clear();
  int declaredWidth = 0;
  int declaredHeight = 0;
  if (!ReadJpegSize(bytes, declaredWidth, declaredHeight) || declaredWidth < 1 ||
      declaredHeight < 1 || declaredWidth > maxSide || declaredHeight > maxSide) {
    return E_UNEXPECTED;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(declaredWidth) * 4;
  const std::size_t total = rowBytes * static_cast<std::size_t>(declaredHeight);
  // Exactly 64 MiB, such as 4096 x 4096, is still decoded without the trial.
  if (total > kJpegCheckedAboveBytes && !DecodesWhole(bytes)) return E_UNEXPECTED;
  try {
    rgba.resize(total);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT status =
      DecodeJpegInto(bytes, JpegPixels::Rgba, declaredWidth, declaredHeight, rgba.data(), rowBytes);
  if (status != S_OK) {
    rgba.clear();
    return status;
  }
  // The size is given out only on success, so after any failure the caller sees 0 x 0 and no
  // pixels.
  width = declaredWidth;
  height = declaredHeight;
  return S_OK;
}
