#include "render/Texture.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/File.h"
#include "render/JpegDecoding.h"

namespace {

constexpr int kRgbaChannels = 4;

// Larger than any texture the graphics layer can hold; refused before the decoder reserves
// what a crafted header declares.
constexpr int kMaxTextureSide = 16384;

struct StbImageDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbImage = std::unique_ptr<stbi_uc, StbImageDeleter>;

bool DecoderRanOutOfMemory() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr && std::strcmp(reason, "outofmem") == 0;
}

// The binary PGM and PPM signatures, by which the decoder picks its Netpbm reader.
bool IsNetpbm(std::span<const unsigned char> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

// Grey spreads over red, green and blue; a missing alpha is opaque.
void WidenToRgba(const stbi_uc* source, int channels, std::size_t texels, std::uint8_t* rgba) {
  for (std::size_t i = 0; i < texels; ++i, source += channels, rgba += kRgbaChannels) {
    const bool grey = channels < 3;
    rgba[0] = source[0];
    rgba[1] = grey ? source[0] : source[1];
    rgba[2] = grey ? source[0] : source[2];
    rgba[3] = channels == 2 ? source[1] : channels == 4 ? source[3] : 0xFF;
  }
}

HRESULT CreateTextureFromJpeg(std::span<const unsigned char> bytes,
                              std::unique_ptr<Texture>& out) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const HRESULT status = DecodeJpeg(bytes, kMaxTextureSide, width, height, rgba);
  if (Failed(status)) return status;
  try {
    out = std::make_unique<Texture>(width, height, std::move(rgba));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

Texture::Texture(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

HRESULT CreateTextureFromMemory(GraphicsDevice* /*device*/, std::span<const unsigned char> bytes,
                                std::unique_ptr<Texture>& out) {
  out.reset();
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return E_UNEXPECTED;
  if (LooksLikeJpeg(bytes)) return CreateTextureFromJpeg(bytes, out);
  int width = 0;
  int height = 0;
  int channelsInFile = 0;
  const int size = static_cast<int>(bytes.size());
  if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channelsInFile) == 0 ||
      width > kMaxTextureSide || height > kMaxTextureSide) {
    return E_UNEXPECTED;
  }
  // Always four channels, whatever the file holds: the texture is 32-bit with alpha kept. The
  // decoder widens 16-bit PGM and PPM files with its 8-bit routine and reads past its buffer, so
  // those come in their own channels and are widened here.
  const int requested = IsNetpbm(bytes) ? 0 : kRgbaChannels;
  StbImage pixels(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channelsInFile, requested));
  if (!pixels) return DecoderRanOutOfMemory() ? E_OUTOFMEMORY : E_UNEXPECTED;
  const int channels = requested != 0 ? requested : channelsInFile;
  // The decoder hands back headers that declare no texels (an HDR file of width 0): no image.
  if (width < 1 || height < 1 || channels < 1 || channels > kRgbaChannels) return E_UNEXPECTED;
  try {
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(texels * kRgbaChannels);
    WidenToRgba(pixels.get(), channels, texels, rgba.data());
    out = std::make_unique<Texture>(width, height, std::move(rgba));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateTextureFromFile(GraphicsDevice* device, std::u16string_view path,
                              std::unique_ptr<Texture>& out) {
  out.reset();
  ReadOnlyFile file(path);
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(file.BytesLeft());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (bytes.empty() || file.Read(bytes.data(), bytes.size()) != bytes.size()) return E_UNEXPECTED;
  return CreateTextureFromMemory(device, bytes, out);
}
