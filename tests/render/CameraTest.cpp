/*
 * Checks the matrices that SetCamera writes into the skin effect from the back buffer size in the
 * present parameters. The first two tests work on plain records and compare numbers: the matrices
 * themselves, a few points sent through them, and what stays when a size is zero. The last test
 * draws squares at chosen depths through a harness and reads one pixel back, so it covers the near
 * and far planes and the depth test together.
 */
#include <gtest/gtest.h>

#include "app/Application.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"
#include "render/MeshDrawing.h"
#include "render/SkinMeshEffect.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/MatrixAssertions.h"

namespace {

// An Application with just the records the camera reads and writes; no window, no GPU.
struct CameraRecords {
  Application application;
  CameraRecords(std::uint32_t width, std::uint32_t height) {
    application.device = std::make_unique<GraphicsDevice>(nullptr);
    application.device->presentParameters.BackBufferWidth = width;
    application.device->presentParameters.BackBufferHeight = height;
    application.skinEffect = std::make_unique<SkinMeshEffect>();
  }
};

struct Clip {
  float x, y, z, w;
};

// The point is a row vector with w = 1 on the left of the matrix, so a translation sits in row 3,
// as in view.m[3][2].
Clip Transform(const Matrix4& m, float x, float y, float z) {
  const float p[4] = {x, y, z, 1.0f};
  float out[4] = {};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[c] += p[r] * m.m[r][c];
  }
  return {out[0], out[1], out[2], out[3]};
}

TEST(Camera, OrthographicOverTheBackBufferSeenFromMinus2000) {
  CameraRecords records(1024, 768);
  SetCamera(records.application);
  const SkinMeshEffect& effect = *records.application.skinEffect;

  Matrix4 view = Matrix4::Identity();
  // The eye is at z = -2000, so the world's z = 0 lies at view depth 2000.
  view.m[3][2] = 2000.0f;
  EXPECT_MATRIX_NEAR(effect.view, view, kFloatRounding);
  Matrix4 projection;
  projection.m[0][0] = 2.0f / 1024.0f;
  projection.m[1][1] = 2.0f / 768.0f;
  // Near plane 10 and far plane 10000 give 1 / (10000 - 10). View depth 2000 then lands on (2000 -
  // 10) / 9990 = 1990 / 9990.
  projection.m[2][2] = 1.0f / 9990.0f;
  projection.m[3][2] = -10.0f / 9990.0f;
  projection.m[3][3] = 1.0f;
  EXPECT_MATRIX_NEAR(effect.projection, projection, kFloatRounding);
  EXPECT_MATRIX_NEAR(effect.viewProjection, Multiply(view, projection), kFloatRounding);

  // World z -1990 is view depth 10, which must give clip z 0, and world z 8000 is view depth
  // 10000, which must give 1. Half the back buffer, 512 by 384, reaches the edge at 1.
  const struct {
    const char* name;
    float x, y, z;
    Clip expected;
  } points[] = {
      {"origin on the centre", 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1990.0f / 9990.0f, 1.0f}},
      {"top-right corner", 512.0f, 384.0f, 0.0f, {1.0f, 1.0f, 1990.0f / 9990.0f, 1.0f}},
      {"bottom-left corner", -512.0f, -384.0f, 0.0f, {-1.0f, -1.0f, 1990.0f / 9990.0f, 1.0f}},
      {"near plane", 0.0f, 0.0f, -1990.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"far plane", 0.0f, 0.0f, 8000.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    const Clip clip = Transform(effect.viewProjection, point.x, point.y, point.z);
    EXPECT_NEAR(clip.x, point.expected.x, kFloatRounding);
    EXPECT_NEAR(clip.y, point.expected.y, kFloatRounding);
    EXPECT_NEAR(clip.z, point.expected.z, kFloatRounding);
    EXPECT_NEAR(clip.w, point.expected.w, kFloatRounding);
  }
}

TEST(Camera, AZeroSizeKeepsTheProjection) {
  const struct {
    const char* name;
    std::uint32_t width, height;
  } cases[] = {{"no width", 0, 600}, {"no height", 800, 0}, {"minimised", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRecords records(640, 480);
    SetCamera(records.application);
    // The 640 x 480 call gives a finite projection to keep; from a zero size, 2 / width or 2 /
    // height would be infinite.
    const Matrix4 before = records.application.skinEffect->projection;
    records.application.device->presentParameters.BackBufferWidth = c.width;
    records.application.device->presentParameters.BackBufferHeight = c.height;
    SetCamera(records.application);
    const SkinMeshEffect& effect = *records.application.skinEffect;
    // Compared exactly, because the projection must not be touched, while viewProjection is a
    // product and gets a tolerance.
    EXPECT_EQ(effect.projection, before);
    EXPECT_MATRIX_NEAR(effect.viewProjection, Multiply(effect.view, before), kFloatRounding);
  }
}

TEST(Camera, DepthPlanesAndTheDepthTest) {
  RenderHarness harness(64, 64);
  SkinMeshEffect& skin = harness.effect();
  Device& device = harness.device();
  Matrix4 palette[32];
  // Identity bones leave the vertices where AddSquare puts them, so the z given to draw is the
  // world depth.
  for (Matrix4& entry : palette) entry = Matrix4::Identity();
  // Runs only inside frame, between the effect's Begin and End. The colour is set before BeginPass
  // so that the pass starts with it.
  const auto draw = [&](float z, const Vector4& colour) {
    std::vector<TestVertex> vertices;
    std::vector<TestFace> faces;
    AddSquare(vertices, faces, 0.0f, 0.0f, z, 4.0f);
    const std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, {});
    skin.effect->SetVector(skin.colorHandle, colour);
    skin.effect->BeginPass(0);
    DrawMeshSubset(device, *model->mesh, 0);
    skin.effect->EndPass();
  };
  const auto frame = [&](auto&& body) {
    // Depth is cleared to 1, the far end of the range, so the first square drawn at a pixel passes
    // the test if the planes do not clip it.
    device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kOpaqueBlack, 1.0f, 0);
    skin.effect->SetTechnique(skin.technique);
    skin.effect->SetMatrix(skin.viewProjHandle, skin.viewProjection);
    skin.effect->Begin(nullptr, 0);
    skin.effect->SetMatrixArray(skin.worldHandle, palette, 32);
    body();
    skin.effect->End();
    const BackBufferImage image = harness.Snapshot();
    // In a 64 x 64 picture this pixel is centred on world (0.5, 0.5), well inside the square that
    // reaches 4 units from the centre.
    return image.At(32, 31);
  };
  const Vector4 red{1, 0, 0, 1};
  const Vector4 green{0, 1, 0, 1};

  // -1989 and -1995 are view depths 11 and 5, on either side of the near plane at 10. 7999 and
  // 8005 are 9999 and 10005, on either side of the far plane at 10000.
  const struct {
    const char* name;
    float z;
    bool drawn;
  } planes[] = {{"just behind the near plane", -1989.0f, true},
                {"before the near plane", -1995.0f, false},
                {"just before the far plane", 7999.0f, true},
                {"beyond the far plane", 8005.0f, false}};
  for (const auto& plane : planes) {
    SCOPED_TRACE(plane.name);
    EXPECT_EQ(frame([&] { draw(plane.z, red); }), plane.drawn ? 0xFFFF0000u : kOpaqueBlack);
  }
  // The nearer square wins whichever comes first; an equal depth passes (less or equal).
  EXPECT_EQ(frame([&] { draw(10.0f, red); draw(20.0f, green); }), 0xFFFF0000u);
  EXPECT_EQ(frame([&] { draw(20.0f, green); draw(10.0f, red); }), 0xFFFF0000u);
  EXPECT_EQ(frame([&] { draw(10.0f, green); draw(10.0f, red); }), 0xFFFF0000u);
  EXPECT_TRUE(TakeGlErrors().empty());
}

}  // namespace
