// Whole frames with tracking: the replay sensor plays a user who appears, calibrates and is
// tracked within a few frames, paced as fast as frames are asked for.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/Device.h"
#include "render/Frame.h"
#include "render/GraphicsDevice.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/render/AllocationCounter.h"
#include "tests/render/DancerStage.h"
#include "tracking/SensorSession.h"

namespace {

constexpr const char* kQuickUser =
    "[sensor]\n"
    "pacing = freerun\n"
    "[user]\n"
    "appear = 3f\n"
    "pose_delay = 3f\n"
    "calibration_time = 3f\n";

constexpr int kFrameLimit = 300;

// One sensor session for the whole process, as the program has.
class TrackedFrames : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    installation_ = new replay::ReplayInstallation(kQuickUser);
    sessionStatus_ = OpenSensorSession();
  }
  static void TearDownTestSuite() {
    CloseSensorSession();
    delete installation_;
    installation_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(sessionStatus_, 0);
    harness_ = std::make_unique<RenderHarness>(200, 150);
    ASSERT_EQ(SetUpDancerStage(*harness_, scratch_), S_OK);
  }

  // Frames until the skeleton is tracked; the states of those frames, in order.
  std::vector<TrackingState> FramesUntilTracked() {
    std::vector<TrackingState> states;
    for (int frame = 0; frame < kFrameLimit; ++frame) {
      RenderFrame();
      states.push_back(harness_->application().trackingState);
      if (states.back() == SkeletonTracked) break;
    }
    return states;
  }

  static replay::ReplayInstallation* installation_;
  static std::int32_t sessionStatus_;
  ScratchFolder scratch_;
  std::unique_ptr<RenderHarness> harness_;
};

replay::ReplayInstallation* TrackedFrames::installation_ = nullptr;
std::int32_t TrackedFrames::sessionStatus_ = -1;

TEST_F(TrackedFrames, TheDiscShowsWhatTrackingFoundInTheSameFrame) {
  std::vector<TrackingState> seen;
  for (int frame = 0; frame < kFrameLimit; ++frame) {
    RenderFrame();
    const TrackingState state = harness_->application().trackingState;
    const BackBufferImage image = harness_->Snapshot();
    ASSERT_TRUE(TakeGlErrors().empty());
    const int yellow = image.Count(kDiscYellowPixel);
    const int red = image.Count(kDiscRedPixel);
    ASSERT_EQ(yellow, state == UserFound ? kDiscPixels : 0) << "frame " << frame;
    ASSERT_EQ(red, state == SkeletonTracked ? kDiscPixels : 0) << "frame " << frame;
    EXPECT_GT(image.Count(kStageBluePixel), 0);
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (state == SkeletonTracked) break;
  }
  EXPECT_EQ(seen, (std::vector<TrackingState>{NoUser, UserFound, SkeletonTracked}));
}

TEST_F(TrackedFrames, TrackedFramesPoseTheDancersAndAllocateNothing) {
  ASSERT_EQ(FramesUntilTracked().back(), SkeletonTracked);
  Application& application = harness_->application();
  // The torso, about two metres away, divided by ten.
  EXPECT_GT(application.bodyPosition.z, 100.0f);
  EXPECT_NE(application.centerModel->bones[0].poseLocalRotation, Matrix4::Identity());

  for (int frame = 0; frame < 5; ++frame) RenderFrame();
  const long before = CountedAllocations();
  for (int frame = 0; frame < 60; ++frame) RenderFrame();
  EXPECT_EQ(CountedAllocations() - before, 0);
  EXPECT_EQ(application.trackingState, SkeletonTracked);
  EXPECT_TRUE(TakeGlErrors().empty());
}

// The driver starts on each dancer while the next is prepared; the picture must not change.
TEST_F(TrackedFrames, FlushingBetweenDrawsChangesNoPixel) {
  ASSERT_EQ(FramesUntilTracked().back(), SkeletonTracked);
  Application& application = harness_->application();
  DeviceOptions& options = application.device->d3dDevice->options();
  options.flushBetweenDraws = false;
  ComposeFrame(application);
  const BackBufferImage unflushed = harness_->Snapshot();
  options.flushBetweenDraws = true;
  ComposeFrame(application);
  const BackBufferImage flushed = harness_->Snapshot();
  EXPECT_TRUE(TakeGlErrors().empty());
  EXPECT_GT(flushed.Count(kDiscRedPixel), 0);
  EXPECT_TRUE(flushed.rgba() == unflushed.rgba());
}

}  // namespace
