#pragma once
// A triangle mesh in the managed pool: its vertex, index and attribute buffers live in memory,
// locking gives a pointer into them, and the GPU copy is made when the mesh is first drawn (and
// again after a device reset dropped it). Creating and filling one needs no window and no GPU.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Status.h"
#include "render/GpuResource.h"

class GraphicsDevice;

// What a new mesh's buffers hold: zero bytes, or whatever memory held, for a creator that fills
// every byte before anything reads them (a loader reading each buffer whole) and need not pay
// for clearing them first.
enum class MeshContents { Zeroed, Unset };

class ManagedMesh {
 public:
  ManagedMesh(std::uint32_t faceCount, std::uint32_t vertexCount, std::uint32_t vertexFormat,
              std::uint32_t vertexStride, MeshContents contents = MeshContents::Zeroed);

  std::uint32_t GetNumVertices() const { return vertexCount_; }
  std::uint32_t GetNumFaces() const { return faceCount_; }
  std::uint32_t GetFVF() const { return vertexFormat_; }
  std::uint32_t GetStride() const { return vertexStride_; }

  // Writable pointers to the whole buffers: V x stride bytes of vertices, F x 3 16-bit indices,
  // F 32-bit subset numbers. Every lock must be matched by its unlock, which marks the GPU copy
  // stale.
  void* LockVertexBuffer();
  void UnlockVertexBuffer();
  void* LockIndexBuffer();
  void UnlockIndexBuffer();
  void* LockAttributeBuffer();
  void UnlockAttributeBuffer();

  const std::uint8_t* VertexData() const { return vertices_.get(); }
  const std::uint16_t* IndexData() const { return indices_.get(); }
  const std::uint32_t* AttributeData() const { return attributes_.get(); }

  // The graphics layer's copy of the buffers; none until first drawn, dropped by a reset.
  GpuResource* gpu() const { return gpu_.get(); }
  void SetGpu(std::unique_ptr<GpuResource> copy) { gpu_ = std::move(copy); }
  bool GpuStale() const { return gpuStale_; }
  void MarkGpuCurrent() { gpuStale_ = false; }

 private:
  std::uint32_t faceCount_;
  std::uint32_t vertexCount_;
  std::uint32_t vertexFormat_;
  std::uint32_t vertexStride_;
  std::unique_ptr<std::uint8_t[]> vertices_;
  std::unique_ptr<std::uint16_t[]> indices_;
  std::unique_ptr<std::uint32_t[]> attributes_;
  std::unique_ptr<GpuResource> gpu_;
  bool gpuStale_ = true;
};

// The stride of one of the four skinned vertex-format codes, or 0 for any other code. These are
// the only layouts models are drawn in.
std::uint32_t VertexStrideOf(std::uint32_t vertexFormat);

// The stride any valid flexible-vertex-format code implies, or 0 for a code the mesh factory
// refuses: reserved bits set, five blend weights, more than eight texture coordinate sets, or a
// vertex of no bytes at all.
std::uint32_t FvfVertexStride(std::uint32_t vertexFormat);

// 16-bit indices number the vertices 0 to 65535, so a mesh holds at most 65536 of them.
constexpr std::uint32_t kMaxMeshVertices = 65536;

// The status CreateMeshFVF gives for these arguments, decided without allocating: zero counts,
// more than kMaxMeshVertices vertices or an invalid code are D3DERR_INVALIDCALL; a buffer whose
// size does not fit in 32 bits is E_OUTOFMEMORY. Lets a reader weigh the counts against its input
// before the buffers exist.
HRESULT CheckMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                     std::uint32_t vertexFormat);

// Stands in for D3DXCreateMeshFVF with D3DXMESH_MANAGED and 16-bit indices: an empty mesh of the
// given counts, in the layout of any valid code, all bytes zero (unless contents says Unset).
// Refuses what CheckMeshFVF refuses, and a failed allocation with E_OUTOFMEMORY. device may be
// none: the mesh does not touch the GPU until drawn.
HRESULT CreateMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                      std::uint32_t vertexFormat, GraphicsDevice* device,
                      std::unique_ptr<ManagedMesh>& out,
                      MeshContents contents = MeshContents::Zeroed);
