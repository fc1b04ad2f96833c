/*
 * Draws a mesh's subsets either from its own vertices or from vertices a capture pass has already
 * run through a shader. The three entry points share one shape: refuse foreign vertex formats,
 * obtain an up-to-date GPU copy, bind one of its vertex arrays, issue the call and unbind. The
 * capture pass fills a buffer in the mesh's GPU copy, and the captured draw reads it back through
 * a second vertex array with the same subset ranges. The caller binds the program, and must run
 * the capture before any captured draw that relies on it.
 */
#include "render/MeshDrawing.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "render/Device.h"
#include "render/GpuCopies.h"
#include "render/ManagedMesh.h"

namespace {

// Needs a vertex array bound, since the element buffer binding belongs to it. The last argument is
// then a byte offset into that buffer, not an address: a subset starting at index 36 begins at
// byte 72.
void DrawSubsetFaces(const MeshGpuCopy::Subset& subset) {
  const std::uintptr_t firstByte = std::uintptr_t{subset.firstIndex} * sizeof(std::uint16_t);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(subset.indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(firstByte));
}

}  // namespace

HRESULT DrawMeshSubset(Device& device, ManagedMesh& mesh, std::uint32_t attributeId) {
  // The vertex inputs are laid out for the skinned formats alone.
  if (VertexStrideOf(mesh.GetFVF()) == 0) return D3DERR_INVALIDCALL;
  const MeshGpuCopy* copy = PrepareMesh(device, mesh);
  if (copy == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
  const MeshGpuCopy::Subset* subset = copy->FindSubset(attributeId);
  if (subset == nullptr) return D3D_OK;
  glBindVertexArray(copy->vertexArray.name());
  DrawSubsetFaces(*subset);
  // Unbinding keeps a later element buffer binding from being recorded in this mesh's vertex
  // array.
  glBindVertexArray(0);
  return D3D_OK;
}

HRESULT CaptureMeshVertices(Device& device, ManagedMesh& mesh) {
  if (VertexStrideOf(mesh.GetFVF()) == 0) return D3DERR_INVALIDCALL;
  const MeshGpuCopy* copy = PrepareMeshCapture(device, mesh);
  if (copy == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
  // With rasterisation off, the points produce no fragments, so the bound framebuffer stays as it
  // was.
  glEnable(GL_RASTERIZER_DISCARD);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, copy->capturedVertices.name());
  glBindVertexArray(copy->vertexArray.name());
  // Points without indices give one record per vertex, in vertex order. Vertex 7 lands in record 7
  // however many faces share it, so the mesh's 16-bit indices remain valid for the captured
  // buffer. Drawing triangles here would write a record per corner instead.
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(mesh.GetNumVertices()));
  glEndTransformFeedback();
  glBindVertexArray(0);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  glDisable(GL_RASTERIZER_DISCARD);
  return D3D_OK;
}

// Does not capture anything itself: it only makes sure the buffers exist, then draws what
// CaptureMeshVertices left in them.
HRESULT DrawCapturedSubset(Device& device, ManagedMesh& mesh, std::uint32_t attributeId) {
  if (VertexStrideOf(mesh.GetFVF()) == 0) return D3DERR_INVALIDCALL;
  const MeshGpuCopy* copy = PrepareMeshCapture(device, mesh);
  if (copy == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
  const MeshGpuCopy::Subset* subset = copy->FindSubset(attributeId);
  if (subset == nullptr) return D3D_OK;
  glBindVertexArray(copy->capturedArray.name());
  DrawSubsetFaces(*subset);
  glBindVertexArray(0);
  return D3D_OK;
}
