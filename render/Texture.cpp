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
  // Always four channels, whatever the file holds: the texture is 32-bit with alpha kept.
  StbImage pixels(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channelsInFile, kRgbaChannels));
  if (!pixels) return DecoderRanOutOfMemory() ? E_OUTOFMEMORY : E_UNEXPECTED;
  try {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             kRgbaChannels;
    std::vector<std::uint8_t> rgba(pixels.get(), pixels.get() + size);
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
