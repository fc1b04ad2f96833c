// A thousand device resets, at changing sizes and minimised, leave the program drawing: the same
// GPU objects live, no GL error, and the dancer where the camera of the last size puts it.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/Window.h"
#include "render/DeviceLoss.h"
#include "render/Frame.h"
#include "tests/render/RenderTestSupport.h"

TEST(DeviceResetSoak, AThousandResetsKeepTheProgramDrawing) {
  RenderHarness harness(200, 150);
  Application& application = harness.application();
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 3.0f);
  // Three red squares; the side copies stand 300 pixels out, off this picture.
  for (auto* model : {&application.centerModel, &application.leftModel, &application.rightModel}) {
    std::vector<TestSubset> subsets(1);
    subsets[0].diffuse = ColorValue{1.0f, 0.0f, 0.0f, 1.0f};
    *model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  }
  ComposeFrame(application);  // uploads
  const int liveAfterFirstFrame = harness.ledger()->LiveObjects();

  const struct {
    int width;
    int height;
  } sizes[] = {{200, 150}, {320, 240}, {0, 0}, {64, 48}, {333, 177}};
  for (int reset = 0; reset < 1000; ++reset) {
    const auto& size = sizes[reset % 5];
    harness.device().faults().minimisedWindow = size.width == 0;
    if (size.width != 0) SDL_SetWindowSize(harness.window().sdl(), size.width, size.height);
    ResetGraphicsDevice(application);
    if (reset % 10 == 0) ComposeFrame(application);
  }
  harness.device().faults().minimisedWindow = false;
  SDL_SetWindowSize(harness.window().sdl(), 160, 120);
  ResetGraphicsDevice(application);
  ComposeFrame(application);

  EXPECT_EQ(harness.ledger()->LiveObjects(), liveAfterFirstFrame);
  EXPECT_TRUE(TakeGlErrors().empty());
  const BackBufferImage image = harness.Snapshot();
  ASSERT_EQ(image.width(), 160);
  ASSERT_EQ(image.height(), 120);
  // The anchor (0, 0, 0) of the model lands on the centre; scale 3 makes the square 18 pixels.
  const PixelPosition centre = WorldToPixel(image, 0.0f, 0.0f);
  EXPECT_EQ(image.At(centre.x, centre.y), Argb(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(image.At(centre.x + 12, centre.y), kOpaqueBlack);
}
