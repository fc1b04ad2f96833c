// The sprite copies an opaque texture, drawn white on whole pixels, into the back buffer instead
// of shading a quad. The copy must show exactly the pixels the quad shows: the same texel on each
// pixel, the right way up, cut off at the back buffer's edges.
#include <gtest/gtest.h>

#include <optional>

#include "render/Sprite.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 40;
constexpr std::uint32_t kGrey = 0xFF404040u;

// Texel (x, y) has red 4x, green 4y and blue 7 (x + y): every texel differs from its neighbours.
// With translucentCorner, texel (0, 0) has alpha 254, so the texture is not opaque.
std::unique_ptr<Texture> PatternTexture(int width, int height, bool translucentCorner) {
  std::vector<std::uint8_t> texels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool corner = translucentCorner && x == 0 && y == 0;
      texels.insert(
          texels.end(),
          {static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
           static_cast<std::uint8_t>(7 * (x + y)), static_cast<std::uint8_t>(corner ? 254 : 255)});
    }
  }
  return std::make_unique<Texture>(width, height, std::move(texels));
}

BackBufferImage DrawOnce(RenderHarness& harness, Texture& texture,
                         const std::optional<Rect>& source, const float3& position) {
  Device& device = harness.device();
  Sprite& sprite = *harness.graphics().sprite;
  device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.0f, 0);
  EXPECT_EQ(device.BeginScene(), S_OK);
  EXPECT_EQ(sprite.Begin(D3DXSPRITE_ALPHABLEND), S_OK);
  EXPECT_EQ(sprite.Draw(&texture, source ? &*source : nullptr, nullptr, &position, 0xFFFFFFFFu),
            S_OK);
  EXPECT_EQ(sprite.End(), S_OK);
  device.EndScene();
  EXPECT_TRUE(TakeGlErrors().empty());
  return harness.Snapshot();
}

TEST(SpriteCopy, ShowsThePixelsOfTheDrawnQuad) {
  struct Case {
    const char* name;
    int textureWidth;
    int textureHeight;
    std::optional<Rect> source;
    float3 position;
  };
  const Case cases[] = {
      {"inside, at the corner", 20, 12, std::nullopt, {0, 0, 0}},
      {"inside, odd offsets", 20, 12, std::nullopt, {7, 13, 0}},
      {"cut off on the left and top", 20, 12, std::nullopt, {-3, -5, 0}},
      {"cut off on the right and bottom", 20, 12, std::nullopt, {37, 33, 0}},
      {"larger than the back buffer", 60, 50, std::nullopt, {-5, -4, 0}},
      {"a source rectangle", 20, 12, Rect{3, 1, 15, 9}, {9, 4, 0}},
  };
  RenderHarness harness(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Texture> opaque = PatternTexture(c.textureWidth, c.textureHeight, false);
    const std::unique_ptr<Texture> drawn = PatternTexture(c.textureWidth, c.textureHeight, true);
    const BackBufferImage copied = DrawOnce(harness, *opaque, c.source, c.position);
    const BackBufferImage shaded = DrawOnce(harness, *drawn, c.source, c.position);
    // Texel (0, 0) differs between the two; where the source starts there, its pixel is left out.
    const bool cornerShown = !c.source || (c.source->left == 0 && c.source->top == 0);
    const int cornerX = static_cast<int>(c.position.x);
    const int cornerY = static_cast<int>(c.position.y);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (cornerShown && x == cornerX && y == cornerY) continue;
        differing += copied.At(x, y) != shaded.At(x, y) ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_NE(copied.Count(kGrey), kWidth * kHeight);  // something was put in
  }
}

}  // namespace
