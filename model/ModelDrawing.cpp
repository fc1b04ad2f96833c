/*
 * Draws a skinned model in two ways: skinning it afresh for each draw, or skinning it once and
 * shifting the captured vertices for further copies. Both evaluate the pose into the palette
 * first, then run the same subset loop with a different draw function. The copy path relies on
 * world being the last factor of each skin matrix, so two worlds that differ by a translation move
 * the posed vertices by one common offset. Where that does not hold, it falls back to the ordinary
 * draw.
 */
#include "model/ModelDrawing.h"

#include "model/BonePose.h"
#include "render/Device.h"
#include "render/DeviceTypes.h"
#include "render/MeshDrawing.h"
#include "render/SkinMeshEffect.h"

namespace {

// Passes of "SkinMeshEffectTech" in their order.
constexpr std::uint32_t kPassFlat = 0;            // P0
constexpr std::uint32_t kPassTextured = 1;        // P1
constexpr std::uint32_t kPassNormalFlat = 2;      // P2
constexpr std::uint32_t kPassNormalTextured = 3;  // P3
constexpr std::uint32_t kPassTexCoordFlat = 4;    // P4
constexpr std::uint32_t kPassNormalTexCoordFlat = 5;  // P5

// Without texture coordinates a subset is drawn flat even when it has a texture.
bool ChoosePass(std::uint32_t vertexFormat, bool textured, std::uint32_t& pass) {
  // Of the four formats, those with 0x010 take a pass with normals, and those with 0x100 can use a
  // texture. So 0x110C gives pass 1 with a texture and pass 4 without, while 0x101C gives pass 2
  // either way.
  switch (vertexFormat) {
    case 0x100C: pass = kPassFlat; return true;
    case 0x101C: pass = kPassNormalFlat; return true;
    case 0x110C: pass = textured ? kPassTextured : kPassTexCoordFlat; return true;
    case 0x111C: pass = textured ? kPassNormalTextured : kPassNormalTexCoordFlat; return true;
    default: return false;
  }
}

// The pose under world into the palette, and the palette to g_World.
void EvaluatePose(const Matrix4& world, BoneModel& model, Device& device, SkinMeshEffect& effect) {
  // The walk starts at slot 0 and must come before the palette is filled, as it computes the skin
  // matrices copied there. Absent slots get the identity, because the walk skips them and their
  // skinMatrix may be left from an earlier model.
  UpdateBoneTransforms(model.bones[0], &world);
  for (int i = 0; i < kMaxBones; ++i) {
    model.skinPalette[i] = model.bones[i].present ? model.bones[i].skinMatrix : Matrix4::Identity();
  }
  device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  effect.effect->SetMatrixArray(effect.worldHandle, model.skinPalette, kMaxBones);
}

using SubsetDrawer = HRESULT (*)(Device& device, ManagedMesh& mesh, std::uint32_t attributeId);

void DrawSubsets(BoneModel& model, Device& device, SkinMeshEffect& effect, SubsetDrawer draw) {
  for (std::int32_t i = 0; i < model.subsetCount; ++i) {
    ModelSubset& subset = model.subsets[static_cast<std::size_t>(i)];
    // A subset whose pass does not begin is skipped without EndPass, and the others are still
    // drawn.
    if (Failed(BeginSubsetPass(effect, subset, model.vertexFormat, subset.texture.get()))) continue;
    // The subset's position doubles as the attribute id that selects its faces. The draw's status
    // is dropped, so EndPass follows every pass that began.
    draw(device, *model.mesh, static_cast<std::uint32_t>(i));
    effect.effect->EndPass();
  }
  device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// One missing name rules out the whole copy path, as capture and shifted drawing need all four.
bool OffersCopies(const SkinMeshEffect& effect) {
  return !effect.copiesTechnique.IsNone() && !effect.captureTechnique.IsNone() &&
         !effect.posedSlotsHandle.IsNone() && !effect.copyShiftHandle.IsNone();
}

// Everything but the translation row.
bool DifferByTranslationOnly(const Matrix4& a, const Matrix4& b) {
  // The comparison is exact: even a rounding difference in the rotation sends the copy to ordinary
  // skinning. The last element of row 3 is compared too, since it is no part of the translation.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (row == 3 && column < 3) continue;
      if (a.m[row][column] != b.m[row][column]) return false;
    }
  }
  return true;
}

// The model's vertices skinned with the palette g_World holds, into the mesh's buffer.
bool CaptureSkinnedVertices(BoneModel& model, Device& device, SkinMeshEffect& effect) {
  // One flag per palette slot, four to a vector: slot 5 is the second component of posed[1]. Slots
  // without a bone hold the identity, which world does not enter, so their vertices must not be
  // shifted.
  Vector4 posed[kMaxBones / 4];
  for (int i = 0; i < kMaxBones / 4; ++i) {
    const auto flag = [&model, i](int k) { return model.bones[i * 4 + k].present ? 1.0f : 0.0f; };
    posed[i] = Vector4{flag(0), flag(1), flag(2), flag(3)};
  }
  Effect& fx = *effect.effect;
  fx.SetVectorArray(effect.posedSlotsHandle, posed, kMaxBones / 4);
  if (Failed(fx.SetStandInTechnique(effect.captureTechnique))) return false;
  bool captured = false;
  if (Succeeded(fx.BeginPass(0))) {
    captured = Succeeded(CaptureMeshVertices(device, *model.mesh));
    fx.EndPass();
  }
  fx.SetStandInTechnique(TechniqueHandle{});
  return captured;
}

// The translation from one world matrix to the other, as a direction in clip space.
Vector4 ClipShift(const Matrix4& from, const Matrix4& to, const Matrix4& viewProjection) {
  float shift[4] = {};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 3; ++row) {
      // Row 3 of viewProjection is left out because a direction takes no translation. Moving from
      // x = 1 to x = 3 gives twice row 0.
      shift[column] += (to.m[3][row] - from.m[3][row]) * viewProjection.m[row][column];
    }
  }
  return Vector4{shift[0], shift[1], shift[2], shift[3]};
}

}  // namespace

HRESULT BeginSubsetPass(SkinMeshEffect& effect, const ModelSubset& subset,
                        std::uint32_t vertexFormat, Texture* texture) {
  const ColorValue& diffuse = subset.material.Diffuse;
  effect.effect->SetVector(effect.colorHandle, Vector4{diffuse.r, diffuse.g, diffuse.b, diffuse.a});
  // Without a texture g_Texture keeps what it held; no pass chosen then samples it.
  if (texture != nullptr) effect.effect->SetTexture(effect.textureHandle, texture);
  std::uint32_t pass = 0;
  // Colour and texture are already set by now, so a refused format still leaves them changed in
  // the effect.
  if (!ChoosePass(vertexFormat, texture != nullptr, pass)) return E_UNEXPECTED;
  return effect.effect->BeginPass(pass);
}

void DrawBoneModel(const Matrix4& world, BoneModel& model, Device& device,
                   SkinMeshEffect& effect) {
  if (!model.mesh) return;
  EvaluatePose(world, model, device, effect);
  DrawSubsets(model, device, effect, DrawMeshSubset);
}

void DrawBoneModelCopy(const Matrix4& world, BoneModel& model, Device& device,
                       SkinMeshEffect& effect, SharedSkinning& skinning) {
  if (!model.mesh) return;
  if (!OffersCopies(effect)) {
    DrawBoneModel(world, model, device, effect);
    return;
  }
  EvaluatePose(world, model, device, effect);
  // Capture reads the palette that EvaluatePose has just set, so it must follow it. The first copy
  // then has a shift of zero; after a failed capture the next copy tries again. Only world is
  // compared later, so copies sharing one SharedSkinning must also share one pose.
  if (!skinning.captured) {
    skinning.captured = CaptureSkinnedVertices(model, device, effect);
    skinning.firstWorld = world;
  }
  if (!skinning.captured || !DifferByTranslationOnly(world, skinning.firstWorld)) {
    DrawSubsets(model, device, effect, DrawMeshSubset);
    return;
  }
  effect.effect->SetVector(effect.copyShiftHandle,
                           ClipShift(skinning.firstWorld, world, effect.viewProjection));
  effect.effect->SetStandInTechnique(effect.copiesTechnique);
  DrawSubsets(model, device, effect, DrawCapturedSubset);
  effect.effect->SetStandInTechnique(TechniqueHandle{});
}
