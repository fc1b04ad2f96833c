#pragma once
// An 8-bit RGBA picture, rows top to bottom, and the colour arithmetic its painters use.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// Linear-ish colour in 0..1 per channel; painters mix freely and the image clamps on store.
struct Rgb {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + Rgb{b.r - a.r, b.g - a.g, b.b - a.b} * t; }
// A colour from 0xRRGGBB.
constexpr Rgb Hex(std::uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
          static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f};
}

// 0 below edge0, 1 above edge1, smooth in between (edge0 may exceed edge1 for a falling step).
inline float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

class Image {
 public:
  Image() = default;
  Image(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint8_t>& Pixels() const { return rgba_; }

  // Stores the colour clamped to 0..1 with the given alpha (0..1).
  void Set(int x, int y, Rgb colour, float alpha = 1.0f);
  Rgb Get(int x, int y) const;
  std::uint8_t Alpha(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

// Writes the image as an 8-bit RGBA PNG. On failure returns false with a message in error.
bool WritePng(const Image& image, const std::string& path, std::string& error);

}  // namespace content
