// Frames allocate nothing once the first ones have uploaded their buffers.
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "render/Frame.h"
#include "render/Texture.h"
#include "tests/render/AllocationCounter.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// Two squares in two subsets, one with a texture and one with just a diffuse colour, so a frame
// draws both kinds. The last argument of AddSquare is the index of the subset.
std::unique_ptr<BoneModel> TexturedDancer(float x) {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, x, 0.0f, 0.0f, 4.0f, 0);
  AddSquare(vertices, faces, x, 10.0f, 0.0f, 4.0f, 1);
  std::vector<TestSubset> subsets(2);
  subsets[0].texture = SolidTexture(4, 4, {200, 100, 50, 255});
  subsets[1].diffuse = ColorValue{0.2f, 0.4f, 0.6f, 1.0f};
  return MakeModel(0x111C, vertices, faces, std::move(subsets));
}

TEST(FrameAllocation, FramesAfterTheFirstAllocateNothing) {
  RenderHarness harness(320, 240);
  Application& application = harness.application();
  application.centerModel = TexturedDancer(0.0f);
  application.leftModel = TexturedDancer(-10.0f);
  application.rightModel = TexturedDancer(10.0f);
  application.backgroundTexture = SolidTexture(300, 200, {0, 0, 255, 255});
  application.backgroundWidth = 300;
  application.backgroundHeight = 200;
  ASSERT_EQ(CreateTextureFromMemory(nullptr, FindResource("PNG_APP"), application.statusTexture),
            S_OK);

  // Each state can draw something different, and what is first used inside the counted loop would
  // be uploaded there and counted.
  const TrackingState states[] = {NoUser, UserFound, SkeletonTracked};
  for (const TrackingState state : states) {  // every path once, uploads included
    application.trackingState = state;
    ComposeFrame(application);
  }
  const long before = CountedAllocations();
  ASSERT_GT(before, 0);  // the count is live: setting up allocated
  // The counter sees the whole process, so the loop holds no checks, traces or strings of its own.
  for (int frame = 0; frame < 120; ++frame) {
    application.trackingState = states[frame % 3];
    // The states repeat every 3 frames and the positions every 7, so each state meets each x from
    // 0 to 6 within 21 frames.
    application.bodyPosition = float3{static_cast<float>(frame % 7), 0.0f, 0.0f};
    ComposeFrame(application);
  }
  EXPECT_EQ(CountedAllocations() - before, 0);
  EXPECT_TRUE(TakeGlErrors().empty());
}

}  // namespace
