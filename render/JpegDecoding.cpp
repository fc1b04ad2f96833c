#include "render/JpegDecoding.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>
#include <new>

namespace {

struct DecompressorDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDeleter>;

// Damaged data is refused, not patched up: a warning stops the decoder and fails the texture (a
// short file would otherwise become a picture of grey of whatever size its header declares), and
// a progressive file may not have more scans than any encoder writes, each of which costs a pass
// over the whole picture.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

}  // namespace

bool LooksLikeJpeg(std::span<const unsigned char> bytes) {
  return !bytes.empty() && bytes[0] == 0xFF;
}

bool ReadJpegSize(std::span<const unsigned char> bytes, int& width, int& height) {
  width = 0;
  height = 0;
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(ULONG_MAX)) return false;
  const Decompressor decompressor(tjInitDecompress());
  if (!decompressor) return false;
  int subsampling = 0;
  int colorspace = 0;
  return tjDecompressHeader3(decompressor.get(), bytes.data(),
                             static_cast<unsigned long>(bytes.size()), &width, &height,
                             &subsampling, &colorspace) == 0;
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
  const Decompressor decompressor(tjInitDecompress());
  if (!decompressor) return E_OUTOFMEMORY;
  try {
    rgba.resize(static_cast<std::size_t>(declaredWidth) * static_cast<std::size_t>(declaredHeight) *
                4);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const int result =
      tjDecompress2(decompressor.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                    rgba.data(), declaredWidth, 0, declaredHeight, TJPF_RGBA, kDecodeFlags);
  if (result != 0) {
    rgba.clear();
    return E_UNEXPECTED;
  }
  width = declaredWidth;
  height = declaredHeight;
  return S_OK;
}
