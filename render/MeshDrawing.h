#pragma once
// Drawing a managed mesh by subset.
#include <cstdint>

#include "platform/Status.h"

class Device;
class ManagedMesh;

// Draws exactly the faces whose attribute identifier is attributeId, with whatever program is
// bound; uploads the mesh first when its GPU copy is missing or out of date. A subset no face
// carries draws nothing. A mesh in another layout than the four skinned formats is refused with
// D3DERR_INVALIDCALL and never uploaded.
HRESULT DrawMeshSubset(Device& device, ManagedMesh& mesh, std::uint32_t attributeId);

// Runs every vertex of the mesh once through the bound program, which records its outputs by
// transform feedback (a capture pass), into the mesh's room for captured vertices; rasterises
// nothing. Checks the layout as DrawMeshSubset does; D3DERR_OUTOFVIDEOMEMORY when the mesh or the
// room cannot be made.
HRESULT CaptureMeshVertices(Device& device, ManagedMesh& mesh);

// Draws the faces of attributeId as DrawMeshSubset does, from the vertices the last capture of the
// mesh recorded, with whatever program is bound.
HRESULT DrawCapturedSubset(Device& device, ManagedMesh& mesh, std::uint32_t attributeId);
