/*
 * These are stateless pattern functions that turn a position into a brightness or a noise value,
 * so the same input gives the same picture on every run. Two kinds of source feed them: an integer
 * hash for choices made per cell, and stb_perlin for smooth variation. The shapes measure a
 * distance to a centre or line and pass it through SmoothStep, inverted so that the inside is
 * bright.
 */
#include "tools/content/Patterns.h"

#include <stb_perlin.h>

#include <algorithm>

#include "tools/content/Image.h"

namespace content {

// The casts to unsigned make negative cells wrap instead of overflowing. Only the low 24 bits are
// kept, which a float holds exactly, so both 0 and 1 can come out.
float CellHash(int x, int y, int z) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(z) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

float Noise(Vec3 p) { return stb_perlin_noise3(p.x(), p.y(), p.z(), 0, 0, 0); }

float Fractal(Vec3 p, int octaves) {
  return stb_perlin_fbm_noise3(p.x(), p.y(), p.z(), 2.0f, 0.5f, octaves);
}

float SoftDisc(float x, float y, float centreX, float centreY, float radius, float softness) {
  const float distance = std::hypot(x - centreX, y - centreY);
  return 1.0f - SmoothStep(radius - softness, radius + softness, distance);
}

float Sparkle(Vec3 p, float cellSize, float density, float radius) {
  const Vec3 cell = p * (1.0f / cellSize);
  const int cx = static_cast<int>(std::floor(cell.x()));
  const int cy = static_cast<int>(std::floor(cell.y()));
  const int cz = static_cast<int>(std::floor(cell.z()));
  if (CellHash(cx, cy, cz) > density) return 0.0f;
  // Offsets of 7 draw three further hashes, placing the centre between 0.2 and 0.8 of the cell on
  // each axis. Neighbouring cells are not searched, so a radius above 0.2 * cellSize can be cut
  // off at a cell wall.
  const Vec3 centre{static_cast<float>(cx) + 0.2f + 0.6f * CellHash(cx + 7, cy, cz),
                    static_cast<float>(cy) + 0.2f + 0.6f * CellHash(cx, cy + 7, cz),
                    static_cast<float>(cz) + 0.2f + 0.6f * CellHash(cx, cy, cz + 7)};
  const float distance = (cell - centre).norm() * cellSize;
  return 1.0f - SmoothStep(radius * 0.5f, radius, distance);
}

float Stripe(float value, float period, float width, float softness) {
  // Subtracting the floor keeps the phase in 0..1 for negative values too. With value 9 and period
  // 10 the phase is 0.9, and the nearer multiple is 0.1 * 10 = 1 away.
  const float phase = value / period - std::floor(value / period);
  const float distance = std::min(phase, 1.0f - phase) * period;
  return 1.0f - SmoothStep(width * 0.5f - softness, width * 0.5f + softness, distance);
}

}  // namespace content
