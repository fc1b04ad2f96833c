// Whole frames with tracking: the replay sensor plays a user who appears, calibrates and is
// tracked within a few frames, paced as fast as frames are asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "render/Device.h"
#include "render/Frame.h"
#include "render/GpuCopies.h"
#include "render/GraphicsDevice.h"
#include "render/ManagedMesh.h"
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

// The bundled dancers in their places, in place of the stage's small ones.
void LoadBundledDancers(Application& application) {
  const struct {
    const char* file;
    std::unique_ptr<BoneModel>& model;
    JointBoneMap& joints;
  } dancers[] = {
      {SORVELIN_CONTENT_FOLDER "/Aria.vks", application.centerModel, application.centerJoints},
      {SORVELIN_CONTENT_FOLDER "/Tock.vks", application.leftModel, application.leftJoints},
      {SORVELIN_CONTENT_FOLDER "/Bumble.vks", application.rightModel, application.rightJoints},
  };
  for (const auto& dancer : dancers) {
    dancer.model = std::make_unique<BoneModel>();
    ASSERT_EQ(LoadBoneModel(application.device.get(), ToUtf16(dancer.file), *dancer.model), S_OK);
    ASSERT_EQ(BuildJointBoneMap(dancer.joints, *dancer.model), S_OK);
  }
}

bool HasCapturedVertices(const BoneModel& model) {
  const auto* copy = dynamic_cast<const MeshGpuCopy*>(model.mesh->gpu());
  return copy != nullptr && !copy->capturedArray.IsEmpty();
}

// The pixels where two pictures of one size differ.
std::vector<PixelPosition> DifferingPixels(const BackBufferImage& a, const BackBufferImage& b) {
  std::vector<PixelPosition> differing;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) differing.push_back({x, y});
    }
  }
  return differing;
}

// The most pixels of one patch, pixels touching at an edge or a corner.
std::size_t LargestPatch(const std::vector<PixelPosition>& pixels) {
  std::vector<bool> seen(pixels.size(), false);
  std::size_t largest = 0;
  for (std::size_t first = 0; first < pixels.size(); ++first) {
    if (seen[first]) continue;
    seen[first] = true;
    std::vector<std::size_t> patch{first};
    for (std::size_t at = 0; at < patch.size(); ++at) {
      const PixelPosition p = pixels[patch[at]];
      for (std::size_t other = 0; other < pixels.size(); ++other) {
        const PixelPosition q = pixels[other];
        if (seen[other] || std::abs(p.x - q.x) > 1 || std::abs(p.y - q.y) > 1) continue;
        seen[other] = true;
        patch.push_back(other);
      }
    }
    largest = std::max(largest, patch.size());
  }
  return largest;
}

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

// Copies drawn from one skinning of their model differ from copies skinned each by rounding
// alone: a few pixels, apart, on triangle edges and texture samples.
TEST_F(TrackedFrames, SkinningEachModelOnceChangesAFewPixelsApart) {
  harness_.reset();
  harness_ = std::make_unique<RenderHarness>(1920, 1080);
  ASSERT_EQ(SetUpDancerStage(*harness_, scratch_), S_OK);
  Application& application = harness_->application();
  LoadBundledDancers(application);
  ASSERT_EQ(FramesUntilTracked().back(), SkeletonTracked);
  DeviceOptions& options = application.device->d3dDevice->options();
  options.skinOncePerModel = false;
  ComposeFrame(application);
  const BackBufferImage eachSkinned = harness_->Snapshot();
  options.skinOncePerModel = true;
  ComposeFrame(application);
  const BackBufferImage skinnedOnce = harness_->Snapshot();
  EXPECT_TRUE(TakeGlErrors().empty());
  EXPECT_TRUE(HasCapturedVertices(*application.leftModel));
  EXPECT_TRUE(HasCapturedVertices(*application.rightModel));
  EXPECT_FALSE(HasCapturedVertices(*application.centerModel));  // drawn once: nothing to share

  const int dancerPixels = 1920 * 1080 - skinnedOnce.Count(kStageBluePixel);
  EXPECT_GT(dancerPixels, 100000);
  // A fault (a copy moved by the wrong amount, a slot that should stay moving) changes whole
  // edges; rounding changes a sample here and there: measured 3 of the 2,073,600.
  const std::vector<PixelPosition> differing = DifferingPixels(eachSkinned, skinnedOnce);
  ASSERT_LE(differing.size(), 40u);
  EXPECT_LE(LargestPatch(differing), 3u);
}

}  // namespace
