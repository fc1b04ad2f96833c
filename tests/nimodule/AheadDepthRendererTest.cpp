// Drawing ahead on a worker must give, frame by frame, the very pictures the plain renderer gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nimodule/AheadDepthRenderer.h"
#include "nimodule/DepthRenderer.h"

using namespace nimodule;

namespace {

constexpr int kFrames = 40;
constexpr double kFramesPerSecond = 30.0;

// Bodies that move every frame: fifteen joints in a column that sways and bends.
class Dancers {
 public:
  // The bodies of a frame: a dancer, and a second one half a metre to its side.
  void Frame(int frame, BodyPose (&bodies)[2]) {
    const double t = frame / kFramesPerSecond;
    for (int i = 0; i < body::kJointCount; ++i) {
      const double height = 700.0 - 100.0 * i;
      bodies[0].joints[i].position = Eigen::Vector3d(
          150.0 * std::sin(2.0 * t + 0.3 * i), height, 2000.0 + 200.0 * std::cos(t + 0.1 * i));
    }
    bodies[1] = bodies[0];
    for (JointState& joint : bodies[1].joints) joint.position.x() -= 500.0;
  }
};

enum class Ahead { NextFrame, OtherBodies, Off };

}  // namespace

TEST(AheadDepthRendererTest, GivesThePlainRenderersPictures) {
  struct Case {
    const char* name;
    Ahead ahead;
    int bodyCount;
    int resizeAtFrame;  // -1: never
    bool takesEveryFrameAhead;
  };
  const Case cases[] = {
      {"the next frame drawn ahead", Ahead::NextFrame, 1, -1, true},
      {"two users drawn ahead", Ahead::NextFrame, 2, -1, true},
      {"an empty room drawn ahead", Ahead::NextFrame, 0, -1, true},
      {"a wrong guess is drawn again", Ahead::OtherBodies, 1, -1, false},
      {"drawing ahead switched off", Ahead::Off, 2, -1, false},
      {"a new resolution in the middle", Ahead::NextFrame, 1, kFrames / 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dancers dancers;
    DepthRenderer plain;
    AheadDepthRenderer ahead;
    plain.SetResolution(320, 240);
    ahead.SetResolution(320, 240);
    ahead.SetDrawAhead(c.ahead != Ahead::Off);
    BodyPose bodies[2];
    BodyPose next[2];
    dancers.Frame(0, bodies);
    int differing = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame == c.resizeAtFrame) {
        plain.SetResolution(160, 120);
        ahead.SetResolution(160, 120);
      }
      const LabeledBody labeled[2] = {{&bodies[0], 1}, {&bodies[1], 2}};
      ahead.WaitForDrawingAhead();
      plain.Render(labeled, c.bodyCount);
      ahead.Render(labeled, c.bodyCount);
      differing += plain.Depth() != ahead.Depth() || plain.Labels() != ahead.Labels() ? 1 : 0;

      dancers.Frame(frame + 1, next);
      const LabeledBody guess[2] = {{&next[0], 1}, {&next[1], 2}};
      const LabeledBody wrong[2] = {{&next[0], 7}, {&next[1], 8}};
      ahead.RenderAhead(c.ahead == Ahead::OtherBodies ? wrong : guess, c.bodyCount);
      bodies[0] = next[0];
      bodies[1] = next[1];
    }
    EXPECT_EQ(differing, 0);
    if (c.takesEveryFrameAhead) {
      EXPECT_EQ(ahead.FramesTakenAhead(), static_cast<std::uint64_t>(kFrames - 1));
    } else if (c.resizeAtFrame >= 0) {
      // Only the frame right after the new resolution is drawn on the spot.
      EXPECT_EQ(ahead.FramesTakenAhead(), static_cast<std::uint64_t>(kFrames - 2));
    } else {
      EXPECT_EQ(ahead.FramesTakenAhead(), 0u);
    }
  }
}
