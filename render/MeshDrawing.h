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
