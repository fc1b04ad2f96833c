/*
 * Draws one subset of a mesh as indexed triangles, using the range that its GPU copy recorded for
 * the attribute identifier.
 */
#include "render/MeshDrawing.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "render/Device.h"
#include "render/GpuCopies.h"
#include "render/ManagedMesh.h"

HRESULT DrawMeshSubset(Device& device, ManagedMesh& mesh, std::uint32_t attributeId) {
  // The vertex inputs are laid out for the skinned formats alone.
  if (VertexStrideOf(mesh.GetFVF()) == 0) return D3DERR_INVALIDCALL;
  const MeshGpuCopy* copy = PrepareMesh(device, mesh);
  if (copy == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
  const MeshGpuCopy::Subset* subset = copy->FindSubset(attributeId);
  if (subset == nullptr) return D3D_OK;
  glBindVertexArray(copy->vertexArray.name());
  // With an index buffer bound, glDrawElements takes a byte offset in place of a pointer:
  // firstIndex 30 becomes byte 60.
  const std::uintptr_t firstByte = std::uintptr_t{subset->firstIndex} * sizeof(std::uint16_t);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(subset->indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(firstByte));
  glBindVertexArray(0);
  return D3D_OK;
}
