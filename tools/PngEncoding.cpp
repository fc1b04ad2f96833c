/*
 * Encodes RGBA pixels as a PNG in memory: stb_image_write hands its output to a callback, which
 * appends it to the vector passed along as context.
 */
#include "tools/PngEncoding.h"

#include <stb_image_write.h>

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* rgba) {
  std::vector<std::uint8_t> png;
  if (stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba, width * 4) == 0) return {};
  return png;
}
