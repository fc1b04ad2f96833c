/*
 * Keeps a picture as four bytes per texel in one row-by-row vector, converting from 0..1 floats on
 * store and back on read, and passes that vector to the PNG encoder unchanged.
 */
#include "tools/content/Image.h"

#include <cmath>

#include "tools/PngEncoding.h"
#include "tools/StagedFiles.h"

namespace content {

namespace {

// Clamping comes first because painters may mix past 1, which would not fit a byte. 0.5 gives
// 127.5 and rounds to 128.
std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4, 0) {}

void Image::Set(int x, int y, Rgb colour, float alpha) {
  // x and y must lie inside the picture. The index is widened before multiplying.
  std::uint8_t* texel = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  texel[0] = ToByte(colour.r);
  texel[1] = ToByte(colour.g);
  texel[2] = ToByte(colour.b);
  texel[3] = ToByte(alpha);
}

Rgb Image::Get(int x, int y) const {
  const std::uint8_t* texel = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f};
}

std::uint8_t Image::Alpha(int x, int y) const {
  return rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4 + 3];
}

bool WritePng(const Image& image, const std::string& path, std::string& error) {
  const std::vector<std::uint8_t> png =
      EncodePng(image.Width(), image.Height(), image.Pixels().data());
  if (png.empty()) {
    error = "cannot encode the picture for " + path;
    return false;
  }
  return WriteWholeFile(path, png, error);
}

}  // namespace content
