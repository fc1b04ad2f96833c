/*
 * Fills the effect record in two steps: a compile, from the embedded resource or from given text,
 * then one lookup of the technique and parameters that both ways share. The lookup dereferences
 * the effect stored by the compile, so it has to wait until that has succeeded.
 */
#include "render/SkinMeshEffect.h"

#include "render/Device.h"
#include "render/DeviceTypes.h"

namespace {

constexpr std::string_view kEffectResource = "SKIN_MESH_EFFECT_FX";

// All five are looked up, in this order, whatever is missing.
HRESULT LookUpNames(SkinMeshEffect& record) {
  Effect& effect = *record.effect;
  record.technique = effect.GetTechniqueByName("SkinMeshEffectTech");
  record.worldHandle = effect.GetParameterByName("g_World");
  record.viewProjHandle = effect.GetParameterByName("g_ViewProj");
  record.colorHandle = effect.GetParameterByName("g_Color");
  record.textureHandle = effect.GetParameterByName("g_Texture");
  const bool allFound = !record.technique.IsNone() && !record.worldHandle.IsNone() &&
                        !record.viewProjHandle.IsNone() && !record.colorHandle.IsNone() &&
                        !record.textureHandle.IsNone();
  // One missing name fails the whole lookup, yet the handles that were found stay set in the
  // record.
  return allFound ? S_OK : E_UNEXPECTED;
}

}  // namespace

HRESULT CreateSkinMeshEffect(SkinMeshEffect& effectRecord, Device& device) {
  device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  const HRESULT status =
      CreateEffectFromResource(device, kEffectResource, D3DXFX_NOT_CLONEABLE, effectRecord.effect);
  if (Failed(status)) return status;
  return LookUpNames(effectRecord);
}

HRESULT CreateSkinMeshEffectFromSource(SkinMeshEffect& effectRecord, Device& device,
                                       std::string_view source) {
  device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // The resource's name is still passed along here, although the effect text comes from source.
  const HRESULT status = Effect::Create(device, kEffectResource, source, D3DXFX_NOT_CLONEABLE,
                                        effectRecord.effect);
  if (Failed(status)) return status;
  return LookUpNames(effectRecord);
}
