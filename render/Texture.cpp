#include "render/Texture.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/File.h"

namespace {

constexpr int kRgbaChannels = 4;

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

std::size_t BigEndian16(std::span<const unsigned char> bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? (std::size_t{bytes[at]} << 8) | bytes[at + 1] : 0;
}

// Reads a DHT segment's tables the way the decoder does (while its length lasts, bytes past the
// file counting as 0) and tells whether a table declares more than 256 codes.
bool HasOverfullHuffmanTable(std::span<const unsigned char> bytes, std::size_t at,
                             std::size_t length) {
  long left = static_cast<long>(length) - 2;
  while (left > 0) {
    std::size_t codes = 0;
    for (std::size_t i = 1; i <= 16; ++i) codes += at + i < bytes.size() ? bytes[at + i] : 0;
    if (codes > 256) return true;
    at += 17 + codes;
    left -= static_cast<long>(17 + codes);
  }
  return false;
}

// The decoder builds a JPEG Huffman table from its counts without checking that they total at
// most 256, and writes past the table when they do not. Walks the markers as the decoder meets
// them (segments by their length, scan data byte by byte) and finds such a table.
bool IsJpegWithOverfullHuffmanTable(std::span<const unsigned char> bytes) {
  // The decoder takes fill bytes (0xFF) before the start-of-image marker too.
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0xFF) ++at;
  if (at == 0 || at >= bytes.size() || bytes[at] != 0xD8) return false;
  ++at;
  while (at < bytes.size()) {
    if (bytes[at++] != 0xFF) continue;
    while (at < bytes.size() && bytes[at] == 0xFF) ++at;
    if (at >= bytes.size()) break;
    const unsigned char marker = bytes[at++];
    // Stuffed bytes, restarts, start and end of image, and TEM carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
    const std::size_t length = BigEndian16(bytes, at);
    if (marker == 0xC4 && HasOverfullHuffmanTable(bytes, at + 2, length)) return true;
    at += length;
  }
  return false;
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

}  // namespace

Texture::Texture(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

HRESULT CreateTextureFromMemory(GraphicsDevice* /*device*/, std::span<const unsigned char> bytes,
                                std::unique_ptr<Texture>& out) {
  out.reset();
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return E_UNEXPECTED;
  int width = 0;
  int height = 0;
  int channelsInFile = 0;
  if (IsJpegWithOverfullHuffmanTable(bytes)) return E_UNEXPECTED;
  // Always four channels, whatever the file holds: the texture is 32-bit with alpha kept. The
  // decoder widens 16-bit PGM and PPM files with its 8-bit routine and reads past its buffer, so
  // those come in their own channels and are widened here.
  const int requested = IsNetpbm(bytes) ? 0 : kRgbaChannels;
  StbImage pixels(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channelsInFile, requested));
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
