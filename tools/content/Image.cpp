#include "tools/content/Image.h"

#include <stb_image_write.h>

#include <cmath>

namespace content {

namespace {

std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4, 0) {}

void Image::Set(int x, int y, Rgb colour, float alpha) {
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
  const int stride = image.Width() * 4;
  if (stbi_write_png(path.c_str(), image.Width(), image.Height(), 4, image.Pixels().data(),
                     stride) == 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace content
