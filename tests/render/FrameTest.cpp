#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "render/Frame.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// Pixels are read back as 0xAARRGGBB, so these are opaque.
constexpr std::uint32_t kBluePixel = 0xFF0000FFu;
constexpr std::uint32_t kYellowPixel = 0xFFFFFF00u;
constexpr std::uint32_t kRedPixel = 0xFFFF0000u;

// A background whose texel (x, y) has red x and green y, so a pixel tells where it came from.
std::unique_ptr<Texture> CoordinateTexture(int width, int height) {
  std::vector<std::uint8_t> texels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // One byte holds each coordinate, so texels stay distinct up to 256 x 256; the largest sides
      // used here are 103 and 83.
      texels.insert(texels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   0x80, 0xFF});
    }
  }
  return std::make_unique<Texture>(width, height, std::move(texels));
}

std::unique_ptr<Texture> StatusSheet() {
  std::unique_ptr<Texture> sheet;
  EXPECT_EQ(CreateTextureFromMemory(nullptr, FindResource("PNG_APP"), sheet), S_OK);
  return sheet;
}

// A model whose only square, 2 x half across, sits on the model's anchor.
std::unique_ptr<BoneModel> AnchorSquare(const float3& anchor, const ColorValue& colour,
                                        float half = 1.0f) {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, anchor.x, anchor.y, anchor.z, half);
  std::vector<TestSubset> subsets(1);
  subsets[0].diffuse = colour;
  std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  // The frame puts the anchor at the dancer's place, so a square built around it lands there
  // whatever the anchor's own coordinates are.
  model->anchor = anchor;
  return model;
}

// An Application ready for frames: empty models, a plain background, the status sheet.
void FillApplication(RenderHarness& harness, std::unique_ptr<Texture> background) {
  Application& application = harness.application();
  application.centerModel = std::make_unique<BoneModel>();
  application.leftModel = std::make_unique<BoneModel>();
  application.rightModel = std::make_unique<BoneModel>();
  // The size is read before the move below, which leaves background null.
  application.backgroundWidth = background->Width();
  application.backgroundHeight = background->Height();
  application.backgroundTexture = std::move(background);
  application.statusTexture = StatusSheet();
  application.trackingState = NoUser;
}

BackBufferImage Compose(RenderHarness& harness) {
  ComposeFrame(harness.application());
  EXPECT_TRUE(TakeGlErrors().empty());
  return harness.Snapshot();
}

TEST(Frame, TheBackgroundIsCentredWithTruncatingHalves) {
  // The offset is (buffer - image) / 2 in integers, cut towards zero: (100 - 103) / 2 is -1, where
  // rounding down would give -2, and (300 - 77) / 2 is 111. Halving each size first would give 150
  // - 38 = 112.
  const struct {
    const char* name;
    int bufferWidth, bufferHeight, imageWidth, imageHeight;
    int expectedX, expectedY;
  } cases[] = {
      {"narrower by 3", 100, 80, 103, 80, -1, 0},
      {"wider by 223", 300, 80, 77, 80, 111, 0},
      {"lower by 3", 100, 80, 100, 83, 0, -1},
      {"taller by 223", 100, 301, 100, 78, 0, 111},
      {"same size", 64, 48, 64, 48, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderHarness harness(c.bufferWidth, c.bufferHeight);
    FillApplication(harness, CoordinateTexture(c.imageWidth, c.imageHeight));
    const BackBufferImage image = Compose(harness);
    // The steps only thin out the samples. Row 0 and column 0 stay in, and since neighbouring
    // texels differ, a shift by one pixel is noticed: at an offset of -1, pixel 0 has to show
    // texel 1.
    for (int y = 0; y < c.bufferHeight; y += 7) {
      for (int x = 0; x < c.bufferWidth; x += 5) {
        const int texelX = x - c.expectedX;
        const int texelY = y - c.expectedY;
        // Around a smaller image the cleared black shows. The 77 wide one at 111 covers columns
        // 111 to 187.
        const bool inside =
            texelX >= 0 && texelY >= 0 && texelX < c.imageWidth && texelY < c.imageHeight;
        // Rebuilds the colour CoordinateTexture gave the texel: texel (1, 0) becomes 0xFF010080.
        const std::uint32_t expected =
            inside ? 0xFF000080u | (static_cast<std::uint32_t>(texelX) << 16) |
                         (static_cast<std::uint32_t>(texelY) << 8)
                   : kOpaqueBlack;
        ASSERT_EQ(image.At(x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST(Frame, TheStatusDiscFollowsTheTrackingState) {
  // The background fills the 64 x 64 picture, so each pixel is either background or disc: with a
  // disc, 4096 - 812 = 3284 stay blue. The last case casts a number that names no state and must
  // draw no disc, just like NoUser.
  const struct {
    const char* name;
    TrackingState state;
    int yellow;
    int red;
  } cases[] = {
      {"no user", NoUser, 0, 0},
      {"user found", UserFound, 812, 0},
      {"skeleton tracked", SkeletonTracked, 0, 812},
      {"any other value", static_cast<TrackingState>(7), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderHarness harness(64, 64);
    FillApplication(harness, SolidTexture(64, 64, {0, 0, 255, 255}));
    harness.application().trackingState = c.state;
    const BackBufferImage image = Compose(harness);
    EXPECT_EQ(image.Count(kYellowPixel), c.yellow);
    EXPECT_EQ(image.Count(kRedPixel), c.red);
    // Index 0 of the sheet is transparent: the background shows around the disc.
    EXPECT_EQ(image.Count(kBluePixel), 64 * 64 - c.yellow - c.red);
    if (c.yellow + c.red > 0) {
      EXPECT_EQ(image.At(16, 16), c.yellow > 0 ? kYellowPixel : kRedPixel);
      EXPECT_EQ(image.At(0, 0), kBluePixel);  // outside the disc
      EXPECT_EQ(image.At(33, 16), kBluePixel);  // the cell is drawn at the corner only
    }
  }
}

TEST(Frame, DancersStandWhereTheBodyAndTheirAnchorsPutThem) {
  const float3 anchor{0.0f, 0.0f, 5.0f};
  const ColorValue centre{1, 0, 0, 1};
  const ColorValue left{0, 1, 0, 1};
  const ColorValue right{0, 0, 1, 1};
  std::vector<std::uint32_t> firstPicture;
  // The same pixels are expected at each depth, because the projection is orthographic: moving the
  // body in z changes neither the place nor the size of a dancer.
  for (const float bodyZ : {0.0f, -300.0f, 500.0f}) {
    SCOPED_TRACE(bodyZ);
    // World x runs from -960 to 960 at this width, so even the outermost squares, around 930 and
    // -870, are whole.
    RenderHarness harness(1920, 200);
    FillApplication(harness, SolidTexture(4, 4, {0, 0, 0, 0}));
    Application& application = harness.application();
    application.centerModel = AnchorSquare(anchor, centre);
    application.leftModel = AnchorSquare(anchor, left);
    application.rightModel = AnchorSquare(anchor, right);
    // Dancers are scaled by 3, and so is the body position: (10, 20) puts the centre one at (30,
    // 60). The left model is drawn 300, 600 and 900 further along x, at 330, 630 and 930, and the
    // right one as far the other way, at -270, -570 and -870.
    application.bodyPosition = float3{10.0f, 20.0f, bodyZ};
    const BackBufferImage image = Compose(harness);

    const struct {
      float x;
      std::uint32_t expected;
    } anchors[] = {{30, 0xFFFF0000u},  {330, 0xFF00FF00u},  {630, 0xFF00FF00u},
                   {930, 0xFF00FF00u}, {-270, 0xFF0000FFu}, {-570, 0xFF0000FFu},
                   {-870, 0xFF0000FFu}};
    for (const auto& a : anchors) {
      SCOPED_TRACE(a.x);
      // The square of side 2 grows to 6 pixels around the anchor, 60 pixels above the centre.
      const PixelPosition inside = WorldToPixel(image, a.x + 2.5f, 62.5f);
      // The half side is 1 x 3 = 3, so 2.5 from the anchor is the last pixel inside and 3.5 the
      // first one outside.
      const PixelPosition beyond = WorldToPixel(image, a.x + 3.5f, 60.5f);
      EXPECT_EQ(image.At(inside.x, inside.y), a.expected);
      EXPECT_EQ(image.At(beyond.x, beyond.y), kOpaqueBlack);
    }
    // Each square is 6 x 6 = 36 pixels. The totals show that no copy is missing, drawn twice
    // elsewhere, cut off or covered.
    EXPECT_EQ(image.Count(0xFFFF0000u), 36);
    EXPECT_EQ(image.Count(0xFF00FF00u), 3 * 36);
    EXPECT_EQ(image.Count(0xFF0000FFu), 3 * 36);
  }
}

// A robot whose head bone was cut off the chain: present, but no bone names it as a child, so it
// keeps the skin matrix it was loaded with. Its head vertices are split between the neck and that
// bone; the head is cyan, the rest orange.
std::unique_ptr<BoneModel> RobotWithLooseHead() {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, -6.0f, 0.0f, 4.0f);    // body: slot 0
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 1.0f);     // neck: slot 1
  AddSquare(vertices, faces, 0.0f, 4.0f, 0.0f, 2.0f, 1);  // head: half neck, half slot 2
  for (std::size_t i = 4; i < 8; ++i) vertices[i].indices = {1, 1, 1, 1};
  for (std::size_t i = 8; i < 12; ++i) {
    vertices[i].weights = {0.5f, 0.0f, 0.0f};
    vertices[i].indices = {1, 2, 2, 2};
  }
  std::vector<TestSubset> subsets(2);
  subsets[0].diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
  subsets[1].diffuse = {0.0f, 1.0f, 1.0f, 1.0f};
  std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  for (const int slot : {1, 2}) {
    Bone& bone = model->bones[slot];
    bone.present = true;
    bone.bindWorld = Matrix4::Identity();
    bone.bindLocal = Matrix4::Identity();
  }
  model->bones[0].children[0] = 1;  // the neck hangs from the body; nothing holds the head
  return model;
}

// Every copy of a side model is drawn by its own skinning, so all seven dancers look alike.
TEST(Frame, EveryCopyOfAModelWithABoneOffTheChainLooksTheSame) {
  constexpr std::uint32_t kCyanPixel = 0xFF00FFFFu;
  RenderHarness harness(1920, 120);
  FillApplication(harness, SolidTexture(4, 4, {0, 0, 0, 0}));
  Application& application = harness.application();
  application.centerModel = RobotWithLooseHead();
  application.leftModel = RobotWithLooseHead();
  application.rightModel = RobotWithLooseHead();
  const BackBufferImage image = Compose(harness);

  // Scaled three times: a head of 12 x 12 pixels, a body of 24 x 24 and a neck of 6 x 6.
  EXPECT_EQ(image.Count(kCyanPixel), 7 * 144);
  EXPECT_EQ(image.Count(0xFFFF8000u), 7 * (576 + 36));
  // The copies stand 300 pixels apart; each one's columns match the centre dancer's.
  const int centre = WorldToPixel(image, -50.0f, 0.0f).x;
  for (const int copy : {-3, -2, -1, 1, 2, 3}) {
    SCOPED_TRACE(copy);
    const PixelPosition head = WorldToPixel(image, 300.0f * static_cast<float>(copy) + 0.5f, 12.5f);
    EXPECT_EQ(image.At(head.x, head.y), kCyanPixel);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = centre; x < centre + 100; ++x) {
        ASSERT_EQ(image.At(x + 300 * copy, y), image.At(x, y)) << "column " << x << ", row " << y;
      }
    }
  }
}

TEST(Frame, WithoutAUserTheCentreAnchorIsOnThePictureCentre) {
  RenderHarness harness(120, 90);
  FillApplication(harness, SolidTexture(4, 4, {0, 0, 0, 0}));
  // The body position keeps its default, so the anchor's own (7, -3, 2) has to cancel out, and the
  // square covers -3 to 3 around the centre both ways.
  harness.application().centerModel = AnchorSquare(float3{7.0f, -3.0f, 2.0f}, {1, 1, 1, 1});
  const BackBufferImage image = Compose(harness);
  EXPECT_EQ(image.Count(0xFFFFFFFFu), 36);
  const PixelPosition centre = WorldToPixel(image, 0.5f, 0.5f);
  EXPECT_EQ(image.At(centre.x, centre.y), 0xFFFFFFFFu);
}

TEST(Frame, DancersReplaceTheSpritesBehindThem) {
  RenderHarness harness(64, 64);
  FillApplication(harness, SolidTexture(64, 64, {0, 0, 255, 255}));
  Application& application = harness.application();
  application.trackingState = UserFound;
  // Half transparent and over the disc: blending stays source x 1 + destination x 0.
  application.centerModel = AnchorSquare(float3{}, {1.0f, 0.5f, 0.0f, 0.5f}, 2.0f);
  // The body position is scaled by 3 as well. Counted from the top-left corner, the square covers
  // pixels 8 to 19 on both axes, which is inside the disc.
  application.bodyPosition = float3{-6.0f, 6.0f, 0.0f};  // the square lands on (-18, 18)
  const BackBufferImage image = Compose(harness);
  const PixelPosition dancer = WorldToPixel(image, -17.5f, 18.5f);
  EXPECT_EQ(image.At(dancer.x, dancer.y), Argb(1.0f, 0.5f, 0.0f, 0.5f));
  // A half side of 2 grows to 6, so the square is 12 x 12 = 144 pixels, and the disc loses exactly
  // that many.
  EXPECT_EQ(image.Count(Argb(1.0f, 0.5f, 0.0f, 0.5f)), 144);
  EXPECT_EQ(image.Count(kYellowPixel), 812 - 144);
}

TEST(Frame, AFailedBeginSceneStillPresentsTheClearedPicture) {
  RenderHarness harness(48, 48);
  FillApplication(harness, SolidTexture(48, 48, {0, 0, 255, 255}));
  harness.application().trackingState = SkeletonTracked;
  // A frame without the fault first, with 2304 - 812 = 1492 blue pixels, so the black picture
  // after it cannot come from an empty scene.
  EXPECT_EQ(Compose(harness).Count(kBluePixel), 48 * 48 - 812);
  // Read after the first frame, so the one more expected below is the present of the failed frame.
  const std::uint64_t presented = harness.device().PresentCount();
  harness.device().faults().failBeginScene = true;
  EXPECT_EQ(Compose(harness).Count(kOpaqueBlack), 48 * 48);
  EXPECT_EQ(harness.device().PresentCount(), presented + 1);
}

TEST(Frame, AFrameLeavesTheRenderStatesAsItFoundThem) {
  RenderHarness harness(48, 48);
  FillApplication(harness, SolidTexture(8, 8, {0, 0, 255, 255}));
  harness.application().centerModel = AnchorSquare(float3{}, {1, 1, 1, 1});
  harness.application().trackingState = UserFound;
  // Taken with background, disc and dancer all due to be drawn, so a state that one of them
  // switches and does not put back shows up as a difference.
  const RenderStates before = harness.device().CurrentRenderStates();
  Compose(harness);
  EXPECT_EQ(harness.device().CurrentRenderStates(), before);
}

}  // namespace
