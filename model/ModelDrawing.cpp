/*
 * Turns a posed skeleton into draw calls. One walk from bone slot 0 computes the skin matrices,
 * which are gathered into a palette and set once, before the first pass, because all subsets share
 * it. Each subset then sets its own colour and texture, and its faces are drawn between BeginPass
 * and EndPass.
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
  // Bit 0x10 of the code marks normals and bit 0x100 texture coordinates: 0x110C gives pass 1 with
  // a texture and pass 4 without.
  switch (vertexFormat) {
    case 0x100C: pass = kPassFlat; return true;
    case 0x101C: pass = kPassNormalFlat; return true;
    case 0x110C: pass = textured ? kPassTextured : kPassTexCoordFlat; return true;
    case 0x111C: pass = textured ? kPassNormalTextured : kPassNormalTexCoordFlat; return true;
    default: return false;
  }
}

}  // namespace

HRESULT BeginSubsetPass(SkinMeshEffect& effect, const ModelSubset& subset,
                        std::uint32_t vertexFormat, Texture* texture) {
  const ColorValue& diffuse = subset.material.Diffuse;
  effect.effect->SetVector(effect.colorHandle, Vector4{diffuse.r, diffuse.g, diffuse.b, diffuse.a});
  // Without a texture g_Texture keeps what it held; no pass chosen then samples it.
  if (texture != nullptr) effect.effect->SetTexture(effect.textureHandle, texture);
  std::uint32_t pass = 0;
  // By now the colour and any texture are already set, and they stay changed even when this fails.
  if (!ChoosePass(vertexFormat, texture != nullptr, pass)) return E_UNEXPECTED;
  return effect.effect->BeginPass(pass);
}

void DrawBoneModel(const Matrix4& world, BoneModel& model, Device& device,
                   SkinMeshEffect& effect) {
  if (!model.mesh) return;
  UpdateBoneTransforms(model.bones[0], &world);
  for (int i = 0; i < kMaxBones; ++i) {
    // Absent slots get the identity, which lacks the world matrix too, so no stale skinMatrix
    // reaches the effect.
    model.skinPalette[i] = model.bones[i].present ? model.bones[i].skinMatrix : Matrix4::Identity();
  }
  device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  effect.effect->SetMatrixArray(effect.worldHandle, model.skinPalette, kMaxBones);
  for (std::int32_t i = 0; i < model.subsetCount; ++i) {
    ModelSubset& subset = model.subsets[static_cast<std::size_t>(i)];
    // No pass is open after a failure, so EndPass must be skipped along with the draw; later
    // subsets are still tried.
    if (Failed(BeginSubsetPass(effect, subset, model.vertexFormat, subset.texture.get()))) continue;
    DrawMeshSubset(device, *model.mesh, static_cast<std::uint32_t>(i));
    effect.effect->EndPass();
  }
  device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}
