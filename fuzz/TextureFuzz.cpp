// Texture files come with the models: any bytes must decode to an image of its own size, or fail
// with a status, never crash, hang or leak.
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "fuzz/FuzzScratch.h"
#include "render/JpegDecoding.h"
#include "render/Texture.h"

namespace {

// The decoder allocates and fills whatever size a header declares, however little data follows:
// a few bytes can ask for a gigabyte and take seconds to fill. That cost is the decoder's, known
// and reported; past this size the fuzzer skips the input to keep looking for faults.
constexpr long long kLargestFuzzedTexels = 1 << 22;

bool DeclaresHugeImage(const std::uint8_t* data, std::size_t size) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // JPEG headers go to libjpeg-turbo, as in the texture code: this decoder misreads crafted ones.
  const bool known = LooksLikeJpeg(std::span(data, size))
                         ? ReadJpegSize(std::span(data, size), width, height)
                         : stbi_info_from_memory(data, static_cast<int>(size), &width, &height,
                                                 &channels) != 0;
  if (!known) return false;
  return static_cast<long long>(width) * height > kLargestFuzzedTexels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && DeclaresHugeImage(data, size)) return 0;
  std::unique_ptr<Texture> texture;
  const HRESULT status = CreateTextureFromMemory(nullptr, std::span(data, size), texture);
  if (status == S_OK) {
    Require(texture != nullptr, "a decoded texture exists");
    Require(texture->Width() > 0 && texture->Height() > 0, "a texture has texels");
    const std::size_t texels = static_cast<std::size_t>(texture->Width()) *
                               static_cast<std::size_t>(texture->Height());
    Require(texture->Pixels().size() == texels * 4, "four bytes a texel");
  } else {
    Require(status == E_UNEXPECTED || status == E_OUTOFMEMORY, "a failure is a texture status");
    Require(texture == nullptr, "a failure leaves no texture");
  }
  return 0;
}
