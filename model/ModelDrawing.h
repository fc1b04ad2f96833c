#pragma once
// Drawing a posed model under a world matrix with the skin-mesh effect: the pose is evaluated with
// the world matrix folded in, the 32 skin matrices go to g_World, and the mesh is drawn subset by
// subset with the pass that suits the vertex format and the subset's texture.
#include <cstdint>

#include "model/BoneModel.h"
#include "platform/Math.h"
#include "platform/Status.h"

class Device;
class SkinMeshEffect;
class Texture;

// Draws nothing, and evaluates nothing, when the model has no mesh. Called between the effect's
// Begin and End; reports nothing. Leaves the fill mode solid.
void DrawBoneModel(const Matrix4& world, BoneModel& model, Device& device,
                   SkinMeshEffect& effect);

// Sets g_Color from the subset's Diffuse colour and, when texture is there, g_Texture, then
// begins the pass for vertexFormat and texture. The status of BeginPass, or E_UNEXPECTED for a
// vertex format outside the four skinned ones, with no pass begun.
HRESULT BeginSubsetPass(SkinMeshEffect& effect, const ModelSubset& subset,
                        std::uint32_t vertexFormat, Texture* texture);
