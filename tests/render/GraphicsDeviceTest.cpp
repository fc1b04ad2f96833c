/*
 * Runs GraphicsDevice creation, state handling and release against a real window, mostly through
 * RenderHarness, which builds a device, an effect and a camera for each test. Refused calls must
 * return D3DERR_INVALIDCALL, and where state is compared, leave it as it was. Release is tried on
 * a full device, on one whose creation stopped halfway and on an empty pointer. The last test
 * composes a frame and uses the device's ledger to show that teardown leaves no GPU object behind.
 */
#include <gtest/gtest.h>

#include "platform/Window.h"
#include "render/Frame.h"
#include "render/GraphicsDevice.h"
#include "tests/render/RenderTestSupport.h"

namespace {

TEST(GraphicsDevice, BackBufferIsTheClientAreaWithSixteenBitDepth) {
  const std::unique_ptr<Window> window = CreateTestWindow(200, 150);
  ASSERT_TRUE(window);
  auto device = std::make_unique<GraphicsDevice>(window.get());
  ASSERT_EQ(CreateGraphicsDevice(*device), S_OK);

  const PresentParameters& parameters = device->presentParameters;
  EXPECT_EQ(parameters.BackBufferWidth, 200u);
  EXPECT_EQ(parameters.BackBufferHeight, 150u);
  EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);  // written back
  EXPECT_EQ(parameters.BackBufferCount, 1u);
  EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(parameters.hDeviceWindow, window.get());
  EXPECT_EQ(parameters.Windowed, 1);
  EXPECT_EQ(parameters.EnableAutoDepthStencil, 1);
  EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(device->d3dDevice->BackBufferWidth(), 200u);
  EXPECT_EQ(device->d3dDevice->BackBufferHeight(), 150u);
  EXPECT_EQ(device->d3dDevice->DepthBits(), 16);
  EXPECT_TRUE(device->direct3d && device->sprite);
  // Release takes the owning pointer itself and empties it, so the caller is not left with a
  // pointer to a released device.
  ReleaseGraphicsDevice(device);
  EXPECT_FALSE(device);
}

// The harness has also created the skin-mesh effect and set the camera by now, so these are the
// states a first draw meets. With factors ONE and ZERO the blend gives source x 1 + destination x
// 0, so a draw replaces the pixel although blending is on.
TEST(GraphicsDevice, StatesAfterCreationHaveBlendingOnWithDefaultFactors) {
  RenderHarness harness(64, 48);
  const struct {
    const char* name;
    std::uint32_t state;
    std::uint32_t expected;
  } cases[] = {
      {"blending on", D3DRS_ALPHABLENDENABLE, 1},
      {"source x 1", D3DRS_SRCBLEND, D3DBLEND_ONE},
      {"destination x 0", D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {"depth test on", D3DRS_ZENABLE, D3DZB_TRUE},
      {"depth writes on", D3DRS_ZWRITEENABLE, 1},
      {"less or equal", D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {"counter-clockwise culled", D3DRS_CULLMODE, D3DCULL_CCW},
      {"solid fill", D3DRS_FILLMODE, D3DFILL_SOLID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero equals none of the expected values (even D3DBLEND_ZERO is 1), so a getter that returns
    // D3D_OK without writing is caught.
    std::uint32_t value = 0;
    ASSERT_EQ(harness.device().GetRenderState(c.state, value), D3D_OK);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(GraphicsDevice, RenderStatesOutsideWhatTheDeviceKeepsAreRefused) {
  RenderHarness harness(32, 32);
  Device& device = harness.device();
  // Copied before the refused calls, so the whole set can be compared afterwards and a change to
  // some other state shows as well.
  const RenderStates before = device.CurrentRenderStates();
  const struct {
    const char* name;
    std::uint32_t state;
    std::uint32_t value;
  } cases[] = {
      {"unknown state", 137, 1},
      {"depth by w", D3DRS_ZENABLE, 2},
      {"cull mode 0", D3DRS_CULLMODE, 0},
      {"cull mode 4", D3DRS_CULLMODE, 4},
      {"fill mode 0", D3DRS_FILLMODE, 0},
      {"compare 9", D3DRS_ZFUNC, 9},
      {"blend factor 3", D3DRS_SRCBLEND, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device.SetRenderState(c.state, c.value), D3DERR_INVALIDCALL);
  }
  EXPECT_EQ(device.CurrentRenderStates(), before);
  // Reading must refuse an unknown state number just as writing does.
  std::uint32_t value = 0;
  EXPECT_EQ(device.GetRenderState(137, value), D3DERR_INVALIDCALL);
}

TEST(GraphicsDevice, ScenesPairUp) {
  RenderHarness harness(32, 32);
  Device& device = harness.device();
  EXPECT_EQ(device.EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device.BeginScene(), D3D_OK);
  EXPECT_EQ(device.BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device.EndScene(), D3D_OK);
  // Set while no scene is open: without the fault this BeginScene would succeed, so the refusal
  // can come only from the fault.
  device.faults().failBeginScene = true;
  EXPECT_EQ(device.BeginScene(), D3DERR_INVALIDCALL);
}

TEST(GraphicsDevice, ClearFillsTheWholeBackBufferAndPresentKeepsIt) {
  RenderHarness harness(40, 30);
  Device& device = harness.device();
  ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), D3D_OK);
  // Present runs before the snapshot, so the count of 40 x 30 = 1200 pixels also shows that
  // presenting left the picture readable, although the swap effect is DISCARD.
  EXPECT_EQ(device.Present(), D3D_OK);
  EXPECT_EQ(harness.Snapshot().Count(0xFF336699u), 40 * 30);
  EXPECT_EQ(device.PresentCount(), 1u);
  EXPECT_EQ(device.Clear(4, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // there is no stencil
  EXPECT_TRUE(TakeGlErrors().empty());
}

TEST(GraphicsDevice, ReleaseTakesOnlyWhatWasMade) {
  // Creation stopped after the graphics system, as when the device itself cannot be made.
  auto device = std::make_unique<GraphicsDevice>(nullptr);
  // The null window stops creation after direct3d is set, which gives the release below a partly
  // filled object to handle.
  EXPECT_EQ(CreateGraphicsDevice(*device), D3DERR_INVALIDCALL);
  EXPECT_TRUE(device->direct3d);
  EXPECT_FALSE(device->d3dDevice);
  EXPECT_FALSE(device->sprite);
  ReleaseGraphicsDevice(device);
  EXPECT_FALSE(device);
  ReleaseGraphicsDevice(device);  // none: nothing to do
}

TEST(GraphicsDevice, TeardownDeletesEveryGpuObject) {
  RenderHarness harness(64, 48);
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 5.0f);
  std::vector<TestSubset> subsets(1);
  subsets[0].texture = SolidTexture(2, 2, {10, 20, 30, 255});
  harness.application().centerModel = MakeModel(0x110C, vertices, faces, std::move(subsets));
  harness.application().backgroundTexture = SolidTexture(8, 8, {0, 0, 255, 255});
  harness.application().backgroundWidth = 8;
  harness.application().backgroundHeight = 8;
  harness.application().statusTexture = SolidTexture(64, 32, {255, 0, 0, 255});
  // These two models have no mesh. DrawBoneModel leaves such a model alone, so the GPU objects
  // come from the centre model, the textures and the device.
  harness.application().leftModel = std::make_unique<BoneModel>();
  harness.application().rightModel = std::make_unique<BoneModel>();
  harness.application().trackingState = SkeletonTracked;
  ComposeFrame(harness.application());

  // The shared pointer keeps the ledger readable after Release has destroyed the device it came
  // from.
  const std::shared_ptr<GpuObjectLedger> ledger = harness.ledger();
  // Without this check, the zero expected after Release would also hold if the frame had created
  // nothing.
  EXPECT_GT(ledger->LiveObjects(), 0);
  harness.Release();
  EXPECT_EQ(ledger->LiveObjects(), 0);
  EXPECT_FALSE(ledger->ContextAlive());
}

}  // namespace
