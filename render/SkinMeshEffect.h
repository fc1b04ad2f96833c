#pragma once
// The effect every character is drawn with: skinning by up to four of 32 palette matrices, then
// a flat colour or a texture sample, in the six passes of "SkinMeshEffectTech". Its source is the
// executable's resource "SKIN_MESH_EFFECT_FX".
#include <memory>
#include <string_view>

#include "platform/Math.h"
#include "platform/Status.h"
#include "render/Effect.h"

class Device;

class SkinMeshEffect {
 public:
  std::unique_ptr<Effect> effect;
  TechniqueHandle technique;      // "SkinMeshEffectTech"
  ParameterHandle worldHandle;    // g_World: the skin palette, 32 matrices
  ParameterHandle viewProjHandle; // g_ViewProj
  ParameterHandle colorHandle;    // g_Color: the subset's Diffuse colour
  ParameterHandle textureHandle;  // g_Texture
  Matrix4 view;                   // written by SetCamera
  Matrix4 projection;
  Matrix4 viewProjection;         // view x projection, handed to g_ViewProj every frame
};

// Sets the device's cull mode (counter-clockwise triangles dropped, also when compiling fails),
// compiles the resource and looks up the technique and the four parameters. The compiler's status
// when the source does not compile; E_UNEXPECTED when any of the five is missing, with the effect
// left in the record.
HRESULT CreateSkinMeshEffect(SkinMeshEffect& effectRecord, Device& device);

// The same from the given source text instead of the resource.
HRESULT CreateSkinMeshEffectFromSource(SkinMeshEffect& effectRecord, Device& device,
                                       std::string_view source);
