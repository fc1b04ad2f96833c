// Ten thousand times the replayed user appears, is calibrated and tracked, and is lost again:
// every round is tracked, the heap and the GPU objects stay where they were after the first
// rounds, and the program still draws the disc of the moment over the background.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/Frame.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/render/DancerStage.h"
#include "tracking/SensorSession.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// A round of two frames: the user appears, takes the pose and is calibrated and tracked within
// the first frame, and is lost at the second. Standing by the back wall, the user's silhouette
// is small, which keeps the sensor's drawing of it short.
constexpr const char* kRoundEveryTwoFrames =
    "[motion]\n"
    "distance = 3800\n"
    "[sensor]\n"
    "pacing = freerun\n"
    "[user]\n"
    "appear = 0f\n"
    "lost = 1f\n"
    "cycle = 2f\n"
    "pose_delay = 0f\n"
    "calibration_time = 0f\n";

constexpr int kCycles = 10000;
constexpr int kWarmUpCycles = 100;
// Room for the allocator's own bookkeeping; a leak of even a few bytes a round is far more.
constexpr std::ptrdiff_t kHeapSlackBytes = 64 * 1024;

std::ptrdiff_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<std::ptrdiff_t>(mallinfo2().uordblks);
#endif
}

class UserCycleSoak : public testing::Test {
 protected:
  void SetUp() override {
    // 20,000 small frames go faster when the software driver draws on this thread than when it
    // wakes a thread per core for each; it reads the setting when the context is made.
    setenv("LP_NUM_THREADS", "0", 1);
    ASSERT_EQ(OpenSensorSession(), 0);
    harness_ = std::make_unique<RenderHarness>(200, 150);
    ASSERT_EQ(SetUpDancerStage(*harness_, scratch_), S_OK);
  }

  void TearDown() override {
    harness_.reset();
    CloseSensorSession();
  }

  // Runs whole frames for the given number of rounds; counts the rounds in which the user was
  // tracked and the frames in which nobody was there.
  void RunRounds(int rounds) {
    for (int frame = 0; frame < 2 * rounds; ++frame) {
      RenderFrame();
      const TrackingState state = harness_->application().trackingState;
      if (state == SkeletonTracked && previous_ != SkeletonTracked) ++trackedRounds_;
      if (state == NoUser) ++emptyFrames_;
      previous_ = state;
    }
  }

  replay::ReplayInstallation installation_{kRoundEveryTwoFrames};
  ScratchFolder scratch_;
  std::unique_ptr<RenderHarness> harness_;
  TrackingState previous_ = NoUser;
  int trackedRounds_ = 0;
  int emptyFrames_ = 0;
};

TEST_F(UserCycleSoak, TenThousandAppearAndLoseCyclesKeepTheProgramDrawingAndLeakNothing) {
  // The first rounds make what OpenNI, the driver and the caches keep for good.
  RunRounds(kWarmUpCycles);
  const std::ptrdiff_t heapAfterWarmUp = HeapInUse();
  const int gpuObjectsAfterWarmUp = harness_->ledger()->LiveObjects();

  RunRounds(kCycles - kWarmUpCycles);
  EXPECT_EQ(trackedRounds_, kCycles);
  EXPECT_EQ(emptyFrames_, kCycles);
  EXPECT_LT(HeapInUse() - heapAfterWarmUp, kHeapSlackBytes);
  EXPECT_EQ(harness_->ledger()->LiveObjects(), gpuObjectsAfterWarmUp);
  EXPECT_TRUE(TakeGlErrors().empty());

  // The next round: tracked in one frame, gone in the other, and drawn both times.
  std::vector<TrackingState> states;
  for (int frame = 0; frame < 2; ++frame) {
    RenderFrame();
    const TrackingState state = harness_->application().trackingState;
    states.push_back(state);
    const BackBufferImage image = harness_->Snapshot();
    EXPECT_EQ(image.Count(kDiscRedPixel), state == SkeletonTracked ? kDiscPixels : 0);
    EXPECT_GT(image.Count(kStageBluePixel), 0);
  }
  EXPECT_NE(states[0], states[1]);
  EXPECT_TRUE(TakeGlErrors().empty());
}

}  // namespace
