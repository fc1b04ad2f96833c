/*
 * Draws small skinned models into a 100 x 100 back buffer and judges the result by the pixels read
 * back. The fixture's Frame clears the buffer, opens the effect, runs the draws and closes it
 * again; DrawOnce wraps that for a single model. One world unit covers one pixel and the origin is
 * the centre of the picture, so the expected pixel counts follow from a square's half side: 5
 * gives 10 x 10 = 100. Sample points lie half a unit off the whole coordinates, in the middle of a
 * pixel, where edge rounding cannot matter.
 */
#include <gtest/gtest.h>

#include "model/ModelDrawing.h"
#include "render/ManagedMesh.h"
#include "render/MeshDrawing.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/MatrixAssertions.h"

namespace {

constexpr ColorValue kOrange{1.0f, 0.5f, 0.0f, 1.0f};
// Alpha, red, green and blue from the top byte down; green 0.5 x 255 = 127.5 ends up as 0x80.
constexpr std::uint32_t kOrangePixel = 0xFFFF8000u;
constexpr std::uint32_t kTexturePixel = 0xFF1020F0u;

class ModelDrawing : public testing::Test {
 protected:
  ModelDrawing() : harness_(100, 100) {}

  // One frame of the effect around DrawBoneModel calls.
  template <typename Body>
  BackBufferImage Frame(Body&& body) {
    SkinMeshEffect& skin = harness_.effect();
    // Depth is cleared along with colour, so a second frame in the same test starts with nothing
    // left of the first. The black is opaque, and a count of 100 * 100 black pixels therefore
    // means that nothing was drawn.
    harness_.device().Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kOpaqueBlack, 1.0f, 0);
    skin.effect->SetTechnique(skin.technique);
    skin.effect->SetMatrix(skin.viewProjHandle, skin.viewProjection);
    // The draws begin and end their own passes, which is possible only between this Begin and the
    // End below.
    skin.effect->Begin(nullptr, 0);
    body();
    skin.effect->End();
    EXPECT_TRUE(TakeGlErrors().empty());
    return harness_.Snapshot();
  }

  BackBufferImage DrawOnce(BoneModel& model, const Matrix4& world = Matrix4::Identity()) {
    return Frame([&] { DrawBoneModel(world, model, harness_.device(), harness_.effect()); });
  }

  static std::unique_ptr<BoneModel> Square(std::uint32_t format, bool textured,
                                           float x = 0.0f, float half = 5.0f) {
    std::vector<TestVertex> vertices;
    std::vector<TestFace> faces;
    AddSquare(vertices, faces, x, 0.0f, 0.0f, half);
    std::vector<TestSubset> subsets(1);
    // Set for textured models too: a pass that ignores the texture then shows orange and one that
    // samples it shows kTexturePixel, so the colour tells which kind of pass ran.
    subsets[0].diffuse = kOrange;
    // All texels are equal, so neither texture coordinates nor filtering can change the expected
    // pixel.
    if (textured) subsets[0].texture = SolidTexture(2, 2, {0x10, 0x20, 0xF0, 255});
    return MakeModel(format, vertices, faces, std::move(subsets));
  }

  RenderHarness harness_;
};

// The texture shows only when the model has one and the format has bit 0x0100 set, as in 0x110C
// and 0x111C. With either missing, the diffuse colour is drawn.
TEST_F(ModelDrawing, ThePassSuitsTheVertexFormatAndTheTexture) {
  const struct {
    const char* name;
    std::uint32_t format;
    bool textured;
    std::uint32_t expected;
  } cases[] = {
      {"0x100C with a texture is flat (P0)", 0x100C, true, kOrangePixel},
      {"0x100C without (P0)", 0x100C, false, kOrangePixel},
      {"0x101C with a texture is flat (P2)", 0x101C, true, kOrangePixel},
      {"0x110C with a texture (P1)", 0x110C, true, kTexturePixel},
      {"0x110C without (P4)", 0x110C, false, kOrangePixel},
      {"0x111C with a texture (P3)", 0x111C, true, kTexturePixel},
      {"0x111C without (P5)", 0x111C, false, kOrangePixel},
      {"another code draws nothing", 0x1234, false, kOpaqueBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<BoneModel> model = Square(c.format, c.textured);
    const BackBufferImage image = DrawOnce(*model);
    // Rows run downwards, so (50, 49) is the pixel just right of and above the centre, world (0.5,
    // 0.5), well inside the square.
    EXPECT_EQ(image.At(50, 49), c.expected);
    EXPECT_EQ(image.Count(c.expected), c.expected == kOpaqueBlack ? 100 * 100 : 100);
  }
}

TEST_F(ModelDrawing, BeginSubsetPassRefusesOtherCodesWithoutBeginningAPass) {
  SkinMeshEffect& skin = harness_.effect();
  ModelSubset subset;
  skin.effect->SetTechnique(skin.technique);
  skin.effect->Begin(nullptr, 0);
  EXPECT_EQ(BeginSubsetPass(skin, subset, 0x0012, nullptr), E_UNEXPECTED);
  EXPECT_EQ(skin.effect->EndPass(), D3DERR_INVALIDCALL);  // none was begun
  // A known code still works within the same Begin, so the refusal has left the effect usable.
  EXPECT_EQ(BeginSubsetPass(skin, subset, 0x111C, nullptr), S_OK);
  EXPECT_EQ(skin.effect->EndPass(), S_OK);
  skin.effect->End();
}

TEST_F(ModelDrawing, AMeshOutsideTheSkinnedFormatsIsNeverUploaded) {
  std::unique_ptr<ManagedMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(1, 3, 0x0112, nullptr, mesh), S_OK);
  // Creating the mesh succeeds; the refusal comes at the draw, and before any GPU copy is made, so
  // gpu() stays null.
  EXPECT_EQ(DrawMeshSubset(harness_.device(), *mesh, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh->gpu(), nullptr);
  EXPECT_TRUE(TakeGlErrors().empty());
}

TEST_F(ModelDrawing, SubsetIDrawsExactlyTheFacesOfAttributeI) {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  // Squares of attributes 1, 0, 2 and 1 again, left to right; two subsets, so 2 is never drawn.
  AddSquare(vertices, faces, -30.0f, 0.0f, 0.0f, 5.0f, 1);
  AddSquare(vertices, faces, -10.0f, 0.0f, 0.0f, 5.0f, 0);
  AddSquare(vertices, faces, 10.0f, 0.0f, 0.0f, 5.0f, 2);
  AddSquare(vertices, faces, 30.0f, 0.0f, 0.0f, 5.0f, 1);
  std::vector<TestSubset> subsets(2);
  subsets[0].diffuse = ColorValue{1, 0, 0, 1};
  subsets[1].diffuse = ColorValue{0, 0, 1, 1};
  const std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  const BackBufferImage image = DrawOnce(*model);
  const struct {
    float x;
    std::uint32_t expected;
  } squares[] = {{-30, 0xFF0000FFu}, {-10, 0xFFFF0000u}, {10, kOpaqueBlack}, {30, 0xFF0000FFu}};
  for (const auto& square : squares) {
    SCOPED_TRACE(square.x);
    const PixelPosition at = WorldToPixel(image, square.x + 0.5f, 0.5f);
    EXPECT_EQ(image.At(at.x, at.y), square.expected);
  }
  // Both squares of attribute 1 count, 2 x 100, although their faces lie at opposite ends of the
  // face list with other attributes between them.
  EXPECT_EQ(image.Count(0xFF0000FFu), 200);
  EXPECT_EQ(image.Count(0xFFFF0000u), 100);
}

TEST_F(ModelDrawing, WithoutAMeshNothingIsEvaluated) {
  BoneModel model;
  model.bones[0].present = true;
  model.bones[0].bindWorld = Matrix4::Identity();
  model.bones[0].bindLocal = Matrix4::Identity();
  // Differs from both the identity and the world matrix passed below, so an evaluation of the bone
  // would overwrite it with something else and be noticed.
  const Matrix4 sentinel = Matrix4::Scaling(7.0f, 7.0f, 7.0f);
  model.skinPalette[0] = sentinel;
  model.bones[0].skinMatrix = sentinel;
  const BackBufferImage image = DrawOnce(model, Matrix4::Translation(5, 5, 5));
  EXPECT_EQ(model.skinPalette[0], sentinel);
  EXPECT_EQ(model.bones[0].skinMatrix, sentinel);
  EXPECT_EQ(image.Count(kOpaqueBlack), 100 * 100);
}

TEST_F(ModelDrawing, WithoutSubsetsThePaletteIsStillBuilt) {
  std::unique_ptr<BoneModel> model = Square(0x100C, false);
  // The mesh stays in place, which sets this apart from the model without a mesh: the bones are
  // evaluated, and only the drawing has nothing to loop over.
  model->subsetCount = 0;
  const Matrix4 world = Matrix4::Translation(3.0f, 4.0f, 5.0f);
  const BackBufferImage image = DrawOnce(*model, world);
  EXPECT_MATRIX_NEAR(model->skinPalette[0], world, kFloatRounding);
  // Slots without a bone hold the identity, not the world matrix; the next test shows what that
  // does to a vertex.
  for (int slot = 1; slot < kMaxBones; ++slot) EXPECT_EQ(model->skinPalette[slot], Matrix4::Identity());
  EXPECT_EQ(image.Count(kOpaqueBlack), 100 * 100);
}

TEST_F(ModelDrawing, AVertexOfASlotWithoutABoneStaysInItsBindPose) {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, 0.0f, 20.0f, 0.0f, 2.0f);   // follows slot 0
  AddSquare(vertices, faces, 0.0f, -20.0f, 0.0f, 2.0f);  // follows slot 5, which has no bone
  // Vertices 4 to 7 are the corners of the second square.
  for (std::size_t i = 4; i < 8; ++i) vertices[i].indices = {5, 0, 0, 0};
  std::vector<TestSubset> subsets(1);
  subsets[0].diffuse = kOrange;
  const std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  // Doubled and moved right: only the square of slot 0 follows.
  const Matrix4 world =
      Multiply(Matrix4::Scaling(2.0f, 2.0f, 2.0f), Matrix4::Translation(20.0f, 0.0f, 0.0f));
  const BackBufferImage image = DrawOnce(*model, world);
  const PixelPosition moved = WorldToPixel(image, 20.5f, 40.5f);
  const PixelPosition kept = WorldToPixel(image, 0.5f, -19.5f);
  EXPECT_EQ(image.At(moved.x, moved.y), kOrangePixel);
  EXPECT_EQ(image.At(kept.x, kept.y), kOrangePixel);
  // The first square goes from (0, 20) to (0, 40) by the scaling and then to (20, 40), with its
  // side grown from 4 to 8: 64 pixels. The other keeps its side of 4: 16 pixels.
  EXPECT_EQ(image.Count(kOrangePixel), 64 + 16);
}

TEST_F(ModelDrawing, CounterClockwiseTrianglesAreCulled) {
  std::vector<TestVertex> vertices;
  std::vector<TestFace> faces;
  AddSquare(vertices, faces, -20.0f, 0.0f, 0.0f, 5.0f);
  AddSquare(vertices, faces, 20.0f, 0.0f, 0.0f, 5.0f);
  // A square is two triangles, so faces 2 and 3 make up the right one. Exchanging two corners
  // reverses the winding and leaves the shape alone; the left square is the control.
  std::swap(faces[2].corners[1], faces[2].corners[2]);  // right square wound the other way
  std::swap(faces[3].corners[1], faces[3].corners[2]);
  std::vector<TestSubset> subsets(1);
  subsets[0].diffuse = kOrange;
  const std::unique_ptr<BoneModel> model = MakeModel(0x100C, vertices, faces, std::move(subsets));
  const BackBufferImage image = DrawOnce(*model);
  const PixelPosition left = WorldToPixel(image, -19.5f, 0.5f);
  const PixelPosition right = WorldToPixel(image, 20.5f, 0.5f);
  EXPECT_EQ(image.At(left.x, left.y), kOrangePixel);
  EXPECT_EQ(image.At(right.x, right.y), kOpaqueBlack);
}

TEST_F(ModelDrawing, FillIsSolidWhateverItWasBefore) {
  const std::unique_ptr<BoneModel> model = Square(0x100C, false);
  harness_.device().SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  std::uint32_t fill = 0;
  const BackBufferImage image = Frame([&] {
    DrawBoneModel(Matrix4::Identity(), *model, harness_.device(), harness_.effect());
    // Read before the effect ends, so the value is the one the draw set and not one that End may
    // put back.
    harness_.device().GetRenderState(D3DRS_FILLMODE, fill);
  });
  EXPECT_EQ(image.Count(kOrangePixel), 100);  // filled, not outlined
  EXPECT_EQ(fill, D3DFILL_SOLID);
}

TEST_F(ModelDrawing, TwoCopiesShowThePoseAtTwoPlaces) {
  const std::unique_ptr<BoneModel> model = Square(0x110C, true, 0.0f, 3.0f);
  const BackBufferImage image = Frame([&] {
    DrawBoneModel(Matrix4::Translation(-30, 0, 0), *model, harness_.device(), harness_.effect());
    // The same model again: its palette is rebuilt for this world matrix, and the copy already
    // drawn must stay at -30.
    DrawBoneModel(Matrix4::Translation(30, 0, 0), *model, harness_.device(), harness_.effect());
  });
  EXPECT_EQ(image.Count(kTexturePixel), 2 * 36);
  const PixelPosition left = WorldToPixel(image, -29.5f, 0.5f);
  const PixelPosition right = WorldToPixel(image, 30.5f, 0.5f);
  EXPECT_EQ(image.At(left.x, left.y), kTexturePixel);
  EXPECT_EQ(image.At(right.x, right.y), kTexturePixel);
}

TEST_F(ModelDrawing, AChangedMeshIsUploadedAgain) {
  const std::unique_ptr<BoneModel> model = Square(0x100C, false);
  // Puts the unchanged mesh on the GPU first; without this draw the next one would be a first
  // upload and prove nothing.
  DrawOnce(*model);
  auto* vertex = static_cast<float*>(model->mesh->LockVertexBuffer());
  // 28 bytes are 7 floats: three for the position, three for the weights and one holding the four
  // index bytes. This holds for 0x100C; a format with more fields has a longer stride.
  for (int i = 0; i < 4; ++i) vertex[i * 7] += 20.0f;  // x of every vertex, 28-byte stride
  model->mesh->UnlockVertexBuffer();
  const BackBufferImage image = DrawOnce(*model);
  const PixelPosition moved = WorldToPixel(image, 20.5f, 0.5f);
  EXPECT_EQ(image.At(moved.x, moved.y), kOrangePixel);
  // The moved square covers x from 15 to 25, so orange at the centre would mean that the old copy
  // was drawn.
  EXPECT_EQ(image.At(50, 49), kOpaqueBlack);
}

}  // namespace
