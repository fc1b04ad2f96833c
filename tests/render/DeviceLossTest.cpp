/*
 * Drives CheckDeviceState and ResetGraphicsDevice on a harness whose device accepts injected
 * faults: a cooperative level, a failing reset, a failing allocation, a minimised window. The
 * tests resize the window first, so a back buffer of the new size proves that a reset took place
 * and the old size proves that none did. They then follow what a reset brings with it: default
 * render states, a new projection, and frames that draw nothing or draw again.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/Window.h"
#include "render/DeviceLoss.h"
#include "render/Frame.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// Message boxes shown while it lives, instead of the platform's.
class MessageBoxRecorder {
 public:
  struct Shown {
    Window* owner;
    std::u16string text;
    std::u16string caption;
  };
  // The handler captures this, so the recorder has to stay at one address while it lives, and the
  // destructor must take the handler out before the object is gone. It puts back no earlier
  // handler, so use one recorder at a time.
  MessageBoxRecorder() {
    SetMessageBoxHandler([this](Window* owner, std::u16string_view text,
                                std::u16string_view caption) {
      // The texts arrive as views, so they are copied to stay readable after the call.
      shown.push_back({owner, std::u16string(text), std::u16string(caption)});
    });
  }
  ~MessageBoxRecorder() { SetMessageBoxHandler(nullptr); }
  std::vector<Shown> shown;
};

std::uint32_t BlendState(Device& device) {
  std::uint32_t value = 0;
  device.GetRenderState(D3DRS_ALPHABLENDENABLE, value);
  return value;
}

TEST(DeviceLoss, TheCooperativeLevelDecidesWhatTheCheckDoes) {
  // Of the failing levels only "needs reset" heals: the check returns the level it found, resets
  // on the way, and the next check returns 0. The others are reported again by the second check,
  // with the back buffer left at 80 x 60.
  const struct {
    const char* name;
    HRESULT level;
    HRESULT returned;
    bool resets;
    bool message;
    HRESULT nextCheck;
  } cases[] = {
      {"ready", D3D_OK, 0, false, false, 0},
      {"lost", D3DERR_DEVICELOST, D3DERR_DEVICELOST, false, false, D3DERR_DEVICELOST},
      {"needs reset", D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET, true, false, 0},
      {"driver internal error", D3DERR_DRIVERINTERNALERROR, D3DERR_DRIVERINTERNALERROR, false,
       true, D3DERR_DRIVERINTERNALERROR},
      {"anything else", E_FAIL, E_FAIL, false, false, E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderHarness harness(80, 60);
    MessageBoxRecorder boxes;
    harness.device().faults().cooperativeLevel = c.level;
    SDL_SetWindowSize(harness.window().sdl(), 90, 70);  // a reset would pick this up

    EXPECT_EQ(CheckDeviceState(), c.returned);
    const PresentParameters& parameters = harness.graphics().presentParameters;
    EXPECT_EQ(parameters.BackBufferWidth, c.resets ? 90u : 80u);
    EXPECT_EQ(parameters.BackBufferHeight, c.resets ? 70u : 60u);
    EXPECT_EQ(harness.device().BackBufferWidth(), c.resets ? 90u : 80u);
    // A new harness has blending on and a reset turns it off, so this is a second sign of a reset,
    // independent of the size.
    EXPECT_EQ(BlendState(harness.device()), c.resets ? 0u : 1u);
    // An ASSERT, because shown[0] is read below and needs an element to be there.
    ASSERT_EQ(boxes.shown.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes.shown[0].owner, &harness.window());
      EXPECT_EQ(boxes.shown[0].text, u"内部ドライバ エラー");
      EXPECT_EQ(boxes.shown[0].caption, u"Error");
    }
    EXPECT_EQ(CheckDeviceState(), c.nextCheck);
  }
}

TEST(DeviceLoss, AFailedResetIsRetriedAtTheNextCheckWithTheSizeOfThatMoment) {
  RenderHarness harness(80, 60);
  Device& device = harness.device();
  device.faults().cooperativeLevel = D3DERR_DEVICENOTRESET;
  // Spoils one reset only. The first check stays at 80 wide, and the second takes the window's 100
  // x 50, not the 90 x 70 of the failed try.
  device.faults().failNextReset = true;
  SDL_SetWindowSize(harness.window().sdl(), 90, 70);
  EXPECT_EQ(CheckDeviceState(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device.BackBufferWidth(), 80u);  // the device kept its old size

  SDL_SetWindowSize(harness.window().sdl(), 100, 50);
  // Still D3DERR_DEVICENOTRESET although this reset works, because the check reports the level
  // from before it. The check after this one gives 0.
  EXPECT_EQ(CheckDeviceState(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device.BackBufferWidth(), 100u);
  EXPECT_EQ(device.BackBufferHeight(), 50u);
  EXPECT_EQ(CheckDeviceState(), 0);
}

// A reset whose back buffer the driver cannot hold leaves a device that asks for another reset,
// and a frame's upload that runs out of memory draws nothing instead of failing later.
TEST(DeviceLoss, AResetWithoutMemoryForTheBackBufferAsksForAnother) {
  RenderHarness harness(80, 60);
  Device& device = harness.device();
  // The reset below uses this fault up, so the reset made by the next check gets its memory.
  device.faults().failAllocation = 1;
  SDL_SetWindowSize(harness.window().sdl(), 90, 70);
  ResetGraphicsDevice(harness.application());
  EXPECT_EQ(CheckDeviceState(), D3DERR_DEVICENOTRESET);  // and it resets again, now with memory
  EXPECT_EQ(device.BackBufferWidth(), 90u);
  EXPECT_EQ(CheckDeviceState(), 0);
  EXPECT_TRUE(TakeGlErrors().empty());
}

TEST(DeviceLoss, AResetFollowsTheClientSizeAndTurnsBlendingOff) {
  RenderHarness harness(80, 60);
  ResetGraphicsDevice(harness.application());  // same size: it still resets
  EXPECT_EQ(BlendState(harness.device()), 0u);
  EXPECT_EQ(harness.device().BackBufferWidth(), 80u);

  SDL_SetWindowSize(harness.window().sdl(), 128, 64);
  ResetGraphicsDevice(harness.application());
  EXPECT_EQ(harness.device().BackBufferWidth(), 128u);
  EXPECT_EQ(harness.device().BackBufferHeight(), 64u);
  // A reset also sets the camera again, so the projection follows the new client size with 2 /
  // width and 2 / height.
  EXPECT_FLOAT_EQ(harness.effect().projection.m[0][0], 2.0f / 128.0f);
  EXPECT_FLOAT_EQ(harness.effect().projection.m[1][1], 2.0f / 64.0f);
  // Default-made RenderStates are what a reset returns the device to; blending off is one of them.
  const RenderStates defaults;
  EXPECT_EQ(harness.device().CurrentRenderStates(), defaults);
  EXPECT_EQ(harness.Snapshot().width(), 128);
  EXPECT_TRUE(TakeGlErrors().empty());
}

TEST(DeviceLoss, AMinimisedWindowGivesAnEmptyBackBufferUntilRestored) {
  RenderHarness harness(80, 60);
  Application& application = harness.application();
  // Empty models keep the dancers out of the picture, so the pixel read at the end comes from the
  // sprites.
  application.centerModel = std::make_unique<BoneModel>();
  application.leftModel = std::make_unique<BoneModel>();
  application.rightModel = std::make_unique<BoneModel>();
  application.backgroundTexture = SolidTexture(8, 8, {0, 0, 255, 255});
  application.backgroundWidth = 8;
  application.backgroundHeight = 8;
  // Yellow in every texel, unlike the real sheet with its transparent corner, so pixel (1, 1)
  // tells whether the status cell was drawn.
  application.statusTexture = SolidTexture(64, 32, {255, 255, 0, 255});
  application.trackingState = UserFound;
  const Matrix4 projection = harness.effect().projection;

  harness.device().faults().minimisedWindow = true;
  ResetGraphicsDevice(application);
  EXPECT_EQ(harness.graphics().presentParameters.BackBufferWidth, 0u);
  EXPECT_EQ(harness.graphics().presentParameters.BackBufferHeight, 0u);
  EXPECT_EQ(harness.device().BackBufferWidth(), 0u);
  EXPECT_EQ(harness.effect().projection, projection);  // kept, not infinite
  // An empty back buffer is no device error, so the check has nothing to report and does not ask
  // for another reset.
  EXPECT_EQ(CheckDeviceState(), 0);
  ComposeFrame(application);  // draws nothing, fails nothing
  EXPECT_TRUE(TakeGlErrors().empty());

  // The window itself kept its 80 x 60 behind the fault, so the next reset finds that size without
  // a resize.
  harness.device().faults().minimisedWindow = false;
  ResetGraphicsDevice(application);
  EXPECT_EQ(harness.device().BackBufferWidth(), 80u);
  EXPECT_EQ(harness.device().BackBufferHeight(), 60u);
  ComposeFrame(application);
  EXPECT_EQ(harness.Snapshot().At(1, 1), 0xFFFFFF00u);
  EXPECT_TRUE(TakeGlErrors().empty());
}

}  // namespace
