#include "tools/content/StageBackdrop.h"

#include <algorithm>
#include <cmath>

#include "tools/content/Patterns.h"

namespace content {

namespace {

// Rows and columns of the 1920 x 1080 design; other sizes scale it.
constexpr float kDesignWidth = 1920.0f;
constexpr float kDesignHeight = 1080.0f;
constexpr float kCentreX = 960.0f;
constexpr float kFloorTop = static_cast<float>(kStageFloorTopRow);
constexpr float kHorizon = 300.0f;  // the floor boards' vanishing row
constexpr float kValanceBottom = 104.0f;
constexpr float kDancerSpacing = 300.0f;

constexpr Rgb kBackdropTop = Hex(0x0E0F26);
constexpr Rgb kBackdropLow = Hex(0x35204A);
constexpr Rgb kBackdropGlow = Hex(0x5A4A86);
constexpr Rgb kVelvet = Hex(0x8E1622);
constexpr Rgb kVelvetDeep = Hex(0x2E0509);
constexpr Rgb kGoldTrim = Hex(0xE0B050);
constexpr Rgb kWood = Hex(0x8C5A32);
constexpr Rgb kWoodDark = Hex(0x5A3420);
constexpr Rgb kBulb = Hex(0xFFD890);

struct Light {
  float x;  // design column of the pool's centre
  Rgb colour;
  float strength;
};

// Pools and beams: warm white on the centre dancer, softer tints on either side.
constexpr Light kLights[] = {
    {kCentreX, Hex(0xFFF1D8), 1.0f},
    {kCentreX - 2.0f * kDancerSpacing, Hex(0xFF8FC8), 0.55f},
    {kCentreX + 2.0f * kDancerSpacing, Hex(0x8FD8FF), 0.55f},
    {kCentreX - kDancerSpacing, Hex(0xFFD0A0), 0.3f},
    {kCentreX + kDancerSpacing, Hex(0xFFD0A0), 0.3f},
    {kCentreX - 3.0f * kDancerSpacing, Hex(0xC8A0FF), 0.35f},
    {kCentreX + 3.0f * kDancerSpacing, Hex(0xC8A0FF), 0.35f},
};
constexpr float kPoolRow = static_cast<float>(kStageFeetRow) + 6.0f;

Rgb Screen(Rgb base, Rgb light) {
  return {1.0f - (1.0f - base.r) * (1.0f - light.r), 1.0f - (1.0f - base.g) * (1.0f - light.g),
          1.0f - (1.0f - base.b) * (1.0f - light.b)};
}

// The cyclorama: a deep gradient with a soft glow behind the dancers.
Rgb Backdrop(float x, float y) {
  const float t = SmoothStep(kValanceBottom, kFloorTop, y);
  Rgb colour = Mix(kBackdropTop, kBackdropLow, t * t);
  const float dx = (x - kCentreX) / 760.0f;
  const float dy = (y - 470.0f) / 420.0f;
  const float glow = std::exp(-(dx * dx + dy * dy) * 1.6f);
  colour = Mix(colour, kBackdropGlow, 0.55f * glow);
  // A faint cloth texture.
  colour = colour * (0.97f + 0.05f * Fractal({x * 0.004f, y * 0.012f, 0.5f}, 3));
  // Light spilling up from the floor's edge.
  colour = colour + Hex(0x40203A) * (0.5f * SmoothStep(kFloorTop - 90.0f, kFloorTop, y));
  return colour;
}

// Strings of warm bulbs hanging in shallow curves across the top of the backdrop.
float Bulbs(float x, float y, Rgb& glowColour) {
  float light = 0.0f;
  constexpr float kStrings[3][2] = {{150.0f, 70.0f}, {205.0f, 55.0f}, {258.0f, 40.0f}};
  for (const auto& string : kStrings) {
    const float u = (x - kCentreX) / kCentreX;
    const float sag = string[0] + string[1] * (1.0f - u * u);
    const float wire = 1.0f - SmoothStep(0.4f, 1.2f, std::fabs(y - sag));
    light = std::max(light, wire * 0.12f);
    const float spacing = 64.0f;
    const float nearest = std::round((x - 16.0f) / spacing) * spacing + 16.0f;
    const float bulbSag =
        string[0] + string[1] * (1.0f - std::pow((nearest - kCentreX) / kCentreX, 2.0f));
    const float distance = std::hypot(x - nearest, y - (bulbSag + 6.0f));
    light = std::max(light, 1.0f - SmoothStep(2.5f, 4.5f, distance));
    light = std::max(light, 0.35f * std::exp(-distance * distance / 120.0f));
  }
  glowColour = kBulb;
  return light;
}

// Velvet with vertical folds: brightness from the fold's slope, darker toward its hollows.
Rgb Velvet(float x, float y, float foldWidth, float phase) {
  const float fold =
      std::sin((x / foldWidth + phase) * 6.2831853f + 0.6f * std::sin(x * 0.013f + y * 0.002f));
  const float sheen = std::pow(0.5f + 0.5f * fold, 2.2f);
  Rgb colour = Mix(kVelvetDeep, kVelvet, 0.25f + 0.75f * sheen);
  colour = colour * (0.92f + 0.1f * Noise({x * 0.05f, y * 0.004f, 3.0f}));
  return colour;
}

// The valance: a swagged border across the top with a gold fringe along its scalloped hem.
bool Valance(float x, float y, Rgb& colour) {
  const float swag = 240.0f;
  const float phase = std::fmod(x + 10000.0f * swag, swag) / swag;
  const float hem = kValanceBottom - 26.0f + 38.0f * std::sin(phase * 3.14159265f);
  if (y > hem + 9.0f) return false;
  if (y > hem) {
    const float tassel = 0.75f + 0.25f * std::sin(x * 1.3f);
    colour = kGoldTrim * tassel * (1.0f - 0.35f * (y - hem) / 9.0f);
    return true;
  }
  const float drape = std::sin(phase * 3.14159265f);
  const float ripple = std::sin((y / (hem + 1.0f)) * 3.14159265f * 3.0f + drape * 2.0f);
  colour = Mix(kVelvetDeep, kVelvet, 0.35f + 0.45f * drape + 0.2f * ripple);
  if (y < 16.0f) colour = Mix(colour, kGoldTrim * 0.8f, SmoothStep(16.0f, 11.0f, y));
  return true;
}

// The side curtains, gathered a little toward the floor.
bool SideCurtain(float x, float y, Rgb& colour) {
  const float fromEdge = x < kCentreX ? x : kDesignWidth - x;
  const float edge = 150.0f + 38.0f * std::sin(3.14159265f * y / kDesignHeight);
  if (fromEdge > edge) return false;
  colour = Velvet(fromEdge, y, 46.0f, x < kCentreX ? 0.0f : 0.37f);
  // The inner edge catches the stage light.
  colour = Mix(colour, colour * 1.35f, SmoothStep(edge - 18.0f, edge - 2.0f, fromEdge));
  colour = colour * (1.0f - 0.5f * SmoothStep(edge - 2.0f, edge, fromEdge));
  return true;
}

// Boards running toward the back, seen in perspective from the stalls.
Rgb Floor(float x, float y) {
  const float depth = (y - kHorizon) / (kDesignHeight - kHorizon);  // 1 at the front edge
  const float across = (x - kCentreX) / depth;                      // stage columns at the front
  const float boardWidth = 58.0f;
  const float board = std::floor(across / boardWidth);
  const float within = across / boardWidth - board;
  const int boardIndex = static_cast<int>(board);
  // Planks end at staggered places along each board.
  const float distance = 1.0f / depth;
  const float plankLength = 1.7f;
  const float offset = CellHash(boardIndex, 3, 9) * plankLength;
  const float plank = std::floor((distance + offset) / plankLength);
  const float alongPlank = (distance + offset) / plankLength - plank;
  const float tone = CellHash(boardIndex, static_cast<int>(plank), 1);
  Rgb colour = Mix(kWoodDark, kWood, 0.55f + 0.45f * tone);
  const float grain = Fractal({within * 2.0f + board * 7.3f, distance * 14.0f, plank}, 4);
  colour = colour * (0.9f + 0.18f * grain);
  // Gaps between boards and at plank ends, thinner with distance.
  const float gapWidth = 0.035f;
  const float gap = 1.0f - SmoothStep(gapWidth * 0.5f, gapWidth, std::min(within, 1.0f - within));
  // Rows a step of distance covers on screen at this depth.
  const float rowsPerDistance = (kDesignHeight - kHorizon) * depth * depth;
  const float endRows = std::min(alongPlank, 1.0f - alongPlank) * plankLength * rowsPerDistance;
  const float endGap = 1.0f - SmoothStep(0.3f, 1.0f, endRows);
  colour = colour * (1.0f - 0.5f * gap - 0.3f * endGap);
  // Varnish reflects the glow of the backdrop near the back.
  const float sheen = std::exp(-std::pow((x - kCentreX) / 700.0f, 2.0f)) *
                      (1.0f - SmoothStep(0.0f, 0.45f, depth - 0.37f));
  colour = Screen(colour, Hex(0x3A2A50) * sheen);
  // Darker toward the front edge and the wings.
  colour = colour * (1.0f - 0.45f * SmoothStep(0.62f, 1.0f, depth));
  return colour;
}

// A soft beam from above onto a pool of light on the floor.
Rgb LightFrom(const Light& light, float x, float y, float haze) {
  Rgb sum;
  // Pool: an ellipse in perspective around the feet row, brightest in its middle.
  const float px = (x - light.x) / 190.0f;
  const float py = (y - kPoolRow) / 40.0f;
  const float pool =
      std::exp(-(px * px + py * py) * 1.2f) * SmoothStep(kFloorTop - 2.0f, kFloorTop + 6.0f, y);
  sum = sum + light.colour * (0.5f * pool * light.strength);
  // Beam: a cone from above the valance widening to the pool's width.
  const float top = -160.0f;
  const float t = std::clamp((y - top) / (kPoolRow - top), 0.0f, 1.0f);
  const float halfWidth = 30.0f + 150.0f * t;
  const float centre = light.x + (light.x - kCentreX) * 0.18f * (1.0f - t);
  const float across = std::fabs(x - centre) / halfWidth;
  const float cone = y < kPoolRow + 30.0f ? 1.0f - SmoothStep(0.55f, 1.0f, across) : 0.0f;
  const float fade = SmoothStep(kPoolRow + 30.0f, kPoolRow - 40.0f, y);
  sum = sum + light.colour * (0.085f * cone * haze * light.strength * (0.4f + 0.6f * t) * fade);
  return sum;
}

Rgb StageColour(float x, float y) {
  Rgb colour;
  if (Valance(x, y, colour)) return colour;
  if (SideCurtain(x, y, colour)) return colour;
  colour = y < kFloorTop ? Backdrop(x, y) : Floor(x, y);
  if (y < kFloorTop) {
    Rgb bulbColour;
    const float bulb = Bulbs(x, y, bulbColour);
    colour = Mix(colour, bulbColour, bulb);
  } else {
    // A soft shadow where the floor meets the backdrop.
    colour = colour * (0.75f + 0.25f * SmoothStep(kFloorTop, kFloorTop + 10.0f, y));
  }
  const float haze = 0.75f + 0.25f * Fractal({x * 0.006f, y * 0.006f, 2.5f}, 3);
  for (const Light& light : kLights) colour = Screen(colour, LightFrom(light, x, y, haze));
  // Vignette.
  const float vx = (x - kCentreX) / kCentreX;
  const float vy = (y - 520.0f) / 620.0f;
  colour = colour * (1.0f - 0.35f * SmoothStep(0.35f, 1.3f, vx * vx + vy * vy));
  return colour;
}

}  // namespace

Image PaintStage(int width, int height) {
  Image image(width, height);
  const float scaleX = kDesignWidth / static_cast<float>(width);
  const float scaleY = kDesignHeight / static_cast<float>(height);
  constexpr float kOffsets[2] = {0.25f, 0.75f};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum;
      for (float oy : kOffsets) {
        for (float ox : kOffsets) {
          sum = sum + StageColour((static_cast<float>(x) + ox) * scaleX,
                                  (static_cast<float>(y) + oy) * scaleY);
        }
      }
      // Half a level of dither hides banding in the long gradients.
      const float dither = (CellHash(x, y, 17) - 0.5f) / 255.0f;
      image.Set(x, y, sum * 0.25f + Rgb{dither, dither, dither});
    }
  }
  return image;
}

}  // namespace content
