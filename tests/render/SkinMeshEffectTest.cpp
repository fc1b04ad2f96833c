/*
 * Checks the skin-mesh effect in two ways: by the result codes and handles it returns, and by the
 * pixels its passes leave in the back buffer. The first tests build effects from the embedded
 * source or from edited copies of it and look at lookup, compile and setter results. The rest go
 * through one fixture, which builds a small model, runs a single pass over it and returns the
 * picture read back. Since the test camera maps one world unit to one pixel, expected positions
 * and areas can be worked out by hand and compared exactly.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "platform/Resources.h"
#include "render/MeshDrawing.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// Gives each caller its own copy to edit. The length is taken from the span, so the resource needs
// no terminating zero.
std::string EffectResource() {
  const std::span<const unsigned char> bytes = FindResource("SKIN_MESH_EFFECT_FX");
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty string matches
// everywhere and the loop would not end. Text without a match comes back unchanged.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(SkinMeshEffect, FindsTheTechniqueWithSixPassesAndTheFourParameters) {
  RenderHarness harness(32, 32);
  SkinMeshEffect& effect = harness.effect();
  EXPECT_FALSE(effect.technique.IsNone());
  EXPECT_FALSE(effect.worldHandle.IsNone());
  EXPECT_FALSE(effect.viewProjHandle.IsNone());
  EXPECT_FALSE(effect.colorHandle.IsNone());
  EXPECT_FALSE(effect.textureHandle.IsNone());
  ASSERT_EQ(effect.effect->SetTechnique(effect.technique), S_OK);
  std::uint32_t passes = 0;
  ASSERT_EQ(effect.effect->Begin(&passes, 0), S_OK);
  EXPECT_EQ(passes, 6u);
  // Passes count from 0, so 6 is the first index past the end. The refused pass was not opened, so
  // End follows without an EndPass.
  EXPECT_EQ(effect.effect->BeginPass(6), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.effect->End(), S_OK);
}

TEST(SkinMeshEffect, ASourceWithoutOneOfTheNamesIsUnexpected) {
  RenderHarness harness(32, 32);
  const std::string source = EffectResource();
  // Each case renames one identifier at every occurrence, so declaration and uses still agree and
  // the source compiles. What fails is the lookup by the old name.
  const struct {
    const char* name;
    const char* from;
    const char* to;
  } cases[] = {
      {"technique", "SkinMeshEffectTech", "OtherTech"},
      {"g_World", "g_World", "g_Palette"},
      {"g_ViewProj", "g_ViewProj", "g_Camera"},
      {"g_Color", "g_Color", "g_Colour"},
      {"g_Texture", "g_Texture", "g_Image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinMeshEffect record;
    EXPECT_EQ(CreateSkinMeshEffectFromSource(record, harness.device(),
                                             ReplaceAll(source, c.from, c.to)),
              E_UNEXPECTED);
    EXPECT_TRUE(record.effect);  // compiled, and left for its owner to release
    // Each handle that was found adds 1, so one missing name out of five leaves 4. Giving up at
    // the first missing name would leave later handles empty and bring the sum lower.
    const int found = !record.technique.IsNone() + !record.worldHandle.IsNone() +
                      !record.viewProjHandle.IsNone() + !record.colorHandle.IsNone() +
                      !record.textureHandle.IsNone();
    EXPECT_EQ(found, 4);  // every name was looked up
  }
}

TEST(SkinMeshEffect, CompileFailuresReportStageVersionAndLog) {
  RenderHarness harness(32, 32);
  // Drops one semicolon. The search text runs on to the next shader's header, which ties the edit
  // to the shader just before VShaderTex even if the same statement stands elsewhere.
  const std::string broken =
      ReplaceAll(EffectResource(), "gl_Position = SkinnedClipPosition();\n}\n\n@shader VShaderTex",
                 "gl_Position = SkinnedClipPosition()\n}\n\n@shader VShaderTex");
  // ReplaceAll returns its input when nothing matches. Without this check, a change of spacing in
  // the resource would let the test compile an intact source.
  ASSERT_NE(broken, EffectResource());
  // Starts from a value other than the one expected at the end, so that the last check proves the
  // call itself set the cull mode.
  harness.device().SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  SkinMeshEffect record;
  testing::internal::CaptureStderr();
  const HRESULT status = CreateSkinMeshEffectFromSource(record, harness.device(), broken);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, E_FAIL);
  EXPECT_NE(message.find("VShader"), std::string::npos) << message;
  EXPECT_NE(message.find("vertex shader"), std::string::npos) << message;
  EXPECT_NE(message.find("GLSL 330 core"), std::string::npos) << message;
  EXPECT_NE(message.find("error"), std::string::npos) << message;
  std::uint32_t cull = 0;
  harness.device().GetRenderState(D3DRS_CULLMODE, cull);
  EXPECT_EQ(cull, D3DCULL_CCW);  // set before compiling, whatever the outcome
}

TEST(SkinMeshEffect, InjectedCompileFailureAndMalformedSourceFail) {
  RenderHarness harness(32, 32);
  SkinMeshEffect injected;
  harness.device().faults().failNextCompile = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateSkinMeshEffect(injected, harness.device()), E_FAIL);
  // The text is not needed, but the capture has to be ended: GoogleTest allows one capture of
  // stderr at a time, and another starts below.
  testing::internal::GetCapturedStderr();

  SkinMeshEffect malformed;
  testing::internal::CaptureStderr();
  // The source is intact except for an added pass that names a missing fragment shader. This is
  // reported as invalid data, a different code from the E_FAIL of a failed compile.
  EXPECT_EQ(CreateSkinMeshEffectFromSource(malformed, harness.device(),
                                           EffectResource() + "@pass P6 VShader Nowhere\n"),
            D3DXERR_INVALIDDATA);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no fragment shader named Nowhere"),
            std::string::npos);
}

TEST(SkinMeshEffect, SettersRefuseWrongHandlesTypesAndCounts) {
  RenderHarness harness(32, 32);
  Effect& effect = *harness.effect().effect;
  const SkinMeshEffect& names = harness.effect();
  // One entry more than the parameter takes, so the refused count of 33 still describes memory
  // that exists.
  Matrix4 palette[33];
  EXPECT_EQ(effect.SetMatrixArray(names.worldHandle, palette, 32), S_OK);
  EXPECT_EQ(effect.SetMatrixArray(names.worldHandle, palette, 33), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.SetMatrixArray(names.viewProjHandle, palette, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.SetVector(names.worldHandle, Vector4{}), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.SetTexture(names.colorHandle, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.SetMatrix(ParameterHandle{}, palette[0]), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect.GetParameterByName("AlphaTestReference").IsNone(), true);  // a pass state
  EXPECT_EQ(effect.BeginPass(0), D3DERR_INVALIDCALL);                      // before Begin
  EXPECT_EQ(effect.End(), D3DERR_INVALIDCALL);
}

// Draws a square of the given vertices with pass P0 (or the given pass) under the palette.
class EffectDrawing : public testing::Test {
 protected:
  EffectDrawing() : harness_(120, 120) {}

  // Clears first, so pictures do not build up over several calls in one test. A null texture
  // leaves the texture parameter as it was.
  BackBufferImage Draw(std::uint32_t vertexFormat, const std::vector<TestVertex>& vertices,
                       const std::vector<TestFace>& faces, const Matrix4 (&palette)[32],
                       std::uint32_t pass, const Vector4& color, Texture* texture = nullptr) {
    const std::unique_ptr<BoneModel> model = MakeModel(vertexFormat, vertices, faces, {});
    SkinMeshEffect& skin = harness_.effect();
    Device& device = harness_.device();
    device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kOpaqueBlack, 1.0f, 0);
    skin.effect->SetTechnique(skin.technique);
    skin.effect->SetMatrix(skin.viewProjHandle, skin.viewProjection);
    skin.effect->Begin(nullptr, 0);
    // The parameters are set before BeginPass; in D3DX effects a change made inside a pass needs
    // CommitChanges to reach the draw.
    skin.effect->SetMatrixArray(skin.worldHandle, palette, 32);
    skin.effect->SetVector(skin.colorHandle, color);
    if (texture != nullptr) skin.effect->SetTexture(skin.textureHandle, texture);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this method has to return an image.
    EXPECT_EQ(skin.effect->BeginPass(pass), S_OK);
    DrawMeshSubset(device, *model->mesh, 0);
    skin.effect->EndPass();
    skin.effect->End();
    // Emptying the error queue after each draw ties an error to the draw that caused it.
    EXPECT_TRUE(TakeGlErrors().empty());
    return harness_.Snapshot();
  }

  RenderHarness harness_;
};

constexpr Vector4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::uint32_t kGreenPixel = 0xFF00FF00u;

// Palette entry i moves by (offset_i, 0, 0) with offsets spread over the picture.
void FillPalette(Matrix4 (&palette)[32]) {
  // Entry 0 moves to -45, entry 15 to 0 and entry 31 to 48, all inside the 120-pixel picture. The
  // step of 3 equals the width of the square used with it, so a neighbouring entry taken by
  // mistake misses the expected centre.
  for (int i = 0; i < 32; ++i) {
    palette[i] = Matrix4::Translation(static_cast<float>(i) * 3.0f - 45.0f, 0.0f, 0.0f);
  }
}

TEST_F(EffectDrawing, SkinningBlendsPaletteEntriesWithTheFourthWeightImplied) {
  Matrix4 palette[32];
  FillPalette(palette);
  // Repeats the formula of FillPalette; the two have to change together.
  const auto offsetOf = [](int i) { return static_cast<float>(i) * 3.0f - 45.0f; };
  const struct {
    const char* name;
    std::array<float, 3> weights;
    std::array<std::uint8_t, 4> indices;
    float expectedX;
  } cases[] = {
      {"(1, 0, 0) follows i0", {1.0f, 0.0f, 0.0f}, {20, 3, 7, 9}, offsetOf(20)},
      {"(0, 0, 0) gives i3 everything", {0.0f, 0.0f, 0.0f}, {20, 3, 7, 9}, offsetOf(9)},
      {"(0, 1, 0) follows i1", {0.0f, 1.0f, 0.0f}, {20, 3, 7, 9}, offsetOf(3)},
      {"halves of i0 and i2", {0.5f, 0.0f, 0.5f}, {4, 3, 24, 9}, (offsetOf(4) + offsetOf(24)) / 2},
      {"a sum over 1 gives i3 a negative weight", {1.0f, 1.0f, 0.0f}, {28, 26, 0, 25},
       offsetOf(28) + offsetOf(26) - offsetOf(25)},
      {"index 31 is the last entry", {1.0f, 0.0f, 0.0f}, {31, 0, 0, 0}, offsetOf(31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TestVertex> vertices;
    std::vector<TestFace> faces;
    AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 1.5f);
    for (TestVertex& vertex : vertices) {
      vertex.weights = c.weights;
      vertex.indices = c.indices;
    }
    const BackBufferImage image = Draw(0x100C, vertices, faces, palette, 0, kGreen);
    const PixelPosition at = WorldToPixel(image, c.expectedX, 0.0f);
    EXPECT_EQ(image.At(at.x, at.y), kGreenPixel);
    EXPECT_EQ(image.Count(kGreenPixel), 9);  // the 3 x 3 square, moved whole
  }
}

TEST_F(EffectDrawing, PositionIsMultipliedByThePaletteThenTheCamera) {
  Matrix4 palette[32];
  // A row-vector matrix: scale by 2, then move 20 up; drawn through the stored view-projection.
  palette[0] = Multiply(Matrix4::Scaling(2.0f, 2.0f, 1.0f), Matrix4::Translation(0, 20.0f, 0));
  for (int i = 1; i < 32; ++i) palette[i] = Matrix4::Identity();
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  // x runs from 3 to 7 and becomes 6 to 14; y runs from -2 to 2 and becomes 16 to 24. Moving
  // before scaling would put the centre at y = 40 instead of 20.
  AddSquare(vertices, faces, 5.0f, 0.0f, 0.0f, 2.0f);
  const BackBufferImage image = Draw(0x100C, vertices, faces, palette, 0, kGreen);
  EXPECT_EQ(image.Count(kGreenPixel), 64);  // 4 x 4 grown to 8 x 8
  const PixelPosition centre = WorldToPixel(image, 10.5f, 20.5f);
  EXPECT_EQ(image.At(centre.x, centre.y), kGreenPixel);
}

// The limit itself is not drawn: alpha has to exceed 1/255. A square that passes keeps its colour
// undimmed, even at alpha 2 of 255.
TEST_F(EffectDrawing, FlatAlphaAboveOneOf255IsDrawn) {
  Matrix4 palette[32];
  for (Matrix4& entry : palette) entry = Matrix4::Identity();
  const struct {
    const char* name;
    float alpha;
    bool drawn;
  } cases[] = {{"alpha 0", 0.0f, false},
               {"alpha 1 of 255", 1.0f / 255.0f, false},
               {"alpha 2 of 255", 2.0f / 255.0f, true},
               {"alpha 1", 1.0f, true}};
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 4.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BackBufferImage image =
        Draw(0x100C, vertices, faces, palette, 0, Vector4{1.0f, 0.5f, 0.0f, c.alpha});
    const PixelPosition centre = WorldToPixel(image, 0.5f, 0.5f);
    // Blending stays at source x 1 + destination x 0: a drawn pixel replaces the black.
    EXPECT_EQ(image.At(centre.x, centre.y),
              c.drawn ? Argb(1.0f, 0.5f, 0.0f, c.alpha) : kOpaqueBlack);
  }
}

TEST_F(EffectDrawing, TexelsOfAlphaZeroOrOneLeaveHoles) {
  Matrix4 palette[32];
  for (Matrix4& entry : palette) entry = Matrix4::Identity();
  // Four texels, left to right: alpha 0, 1, 2 and 255.
  std::vector<std::uint8_t> texels = {10, 20, 30, 0,   10, 20, 30, 1,
                                      10, 20, 30, 2,   10, 20, 30, 255};
  Texture texture(4, 1, texels);
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 8.0f);  // 16 pixels wide: 4 for each texel
  const BackBufferImage image = Draw(0x110C, vertices, faces, palette, 1, kGreen, &texture);
  const std::uint32_t expected[4] = {kOpaqueBlack, kOpaqueBlack, 0x020A141Eu, 0xFF0A141Eu};
  for (int texel = 0; texel < 4; ++texel) {
    SCOPED_TRACE(texel);
    // Aims at the middle of each four-pixel band, at x = -6, -2, 2 and 6, away from the borders
    // between texels.
    const PixelPosition at = WorldToPixel(image, -8.0f + 4.0f * static_cast<float>(texel) + 2.0f,
                                          0.5f);
    EXPECT_EQ(image.At(at.x, at.y), expected[texel]);
  }
}

TEST_F(EffectDrawing, TexturesWrapAndAreSampledNearest) {
  Matrix4 palette[32];
  for (Matrix4& entry : palette) entry = Matrix4::Identity();
  // Two texels: red, blue; texture coordinates run 0 to 2, so the pair shows twice.
  Texture texture(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 8.0f);
  for (TestVertex& vertex : vertices) vertex.u *= 2.0f;
  const BackBufferImage image = Draw(0x110C, vertices, faces, palette, 1, kGreen, &texture);
  // Of 16 columns, 8 are red and 8 blue, each 16 pixels high, which gives 128. Clamping would give
  // 64 and 192, and linear filtering would leave mixed colours that neither count includes.
  EXPECT_EQ(image.Count(0xFFFF0000u), 128);
  EXPECT_EQ(image.Count(0xFF0000FFu), 128);
  const PixelPosition third = WorldToPixel(image, 1.5f, 0.5f);  // second repeat, red
  EXPECT_EQ(image.At(third.x, third.y), 0xFFFF0000u);
}

TEST_F(EffectDrawing, TheNormalChangesNothing) {
  Matrix4 palette[32];
  for (Matrix4& entry : palette) entry = Matrix4::Identity();
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 0.0f, 0.0f, 6.0f);
  Texture texture(1, 1, {200, 100, 50, 255});
  for (const std::uint32_t pass : {2u, 3u, 5u}) {
    SCOPED_TRACE(pass);
    const std::uint32_t format = pass == 2 ? 0x101C : 0x111C;
    for (TestVertex& vertex : vertices) vertex.normal = float3{0.0f, 0.0f, -1.0f};
    const BackBufferImage facing = Draw(format, vertices, faces, palette, pass, kGreen, &texture);
    // Neither of unit length nor facing the same way, so any lighting term would change the
    // colour.
    for (TestVertex& vertex : vertices) vertex.normal = float3{100.0f, -3.0f, 7.0f};
    const BackBufferImage skewed = Draw(format, vertices, faces, palette, pass, kGreen, &texture);
    // Pass 3 shows the texel (200, 100, 50), while passes 2 and 5 show the flat colour although a
    // texture is set. The square covers 12 x 12 = 144 pixels.
    const std::uint32_t colour = pass == 3 ? 0xFFC86432u : kGreenPixel;
    EXPECT_EQ(facing.Count(colour), 144);
    EXPECT_EQ(skewed.Count(colour), 144);
  }
}

}  // namespace
