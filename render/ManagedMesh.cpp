#include "render/ManagedMesh.h"

#include <limits>
#include <new>

namespace {

constexpr std::uint64_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kIndexBytesPerFace = 3 * sizeof(std::uint16_t);
constexpr std::uint64_t kAttributeBytesPerFace = sizeof(std::uint32_t);

template <typename T>
std::unique_ptr<T[]> MakeBuffer(std::size_t count, MeshContents contents) {
  return contents == MeshContents::Zeroed ? std::make_unique<T[]>(count)
                                          : std::make_unique_for_overwrite<T[]>(count);
}

}  // namespace

ManagedMesh::ManagedMesh(std::uint32_t faceCount, std::uint32_t vertexCount,
                         std::uint32_t vertexFormat, std::uint32_t vertexStride,
                         MeshContents contents)
    : faceCount_(faceCount),
      vertexCount_(vertexCount),
      vertexFormat_(vertexFormat),
      vertexStride_(vertexStride),
      vertices_(MakeBuffer<std::uint8_t>(std::size_t{vertexCount} * vertexStride, contents)),
      indices_(MakeBuffer<std::uint16_t>(std::size_t{faceCount} * 3, contents)),
      attributes_(MakeBuffer<std::uint32_t>(faceCount, contents)) {}

// The buffers live in memory for the mesh's whole life, so a lock is the pointer itself; the
// unlock is where the GPU copy learns that it must be made again.
void* ManagedMesh::LockVertexBuffer() { return vertices_.get(); }
void ManagedMesh::UnlockVertexBuffer() { gpuStale_ = true; }
void* ManagedMesh::LockIndexBuffer() { return indices_.get(); }
void ManagedMesh::UnlockIndexBuffer() { gpuStale_ = true; }
void* ManagedMesh::LockAttributeBuffer() { return attributes_.get(); }
void ManagedMesh::UnlockAttributeBuffer() { gpuStale_ = true; }

std::uint32_t VertexStrideOf(std::uint32_t vertexFormat) {
  switch (vertexFormat) {
    case 0x100C: return 28;
    case 0x101C: return 40;
    case 0x110C: return 36;
    case 0x111C: return 48;
    default: return 0;
  }
}

HRESULT CheckMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                     std::uint32_t vertexFormat) {
  const std::uint32_t stride = VertexStrideOf(vertexFormat);
  if (faceCount == 0 || vertexCount == 0 || vertexCount > kMaxMeshVertices || stride == 0) {
    return D3DERR_INVALIDCALL;
  }
  const std::uint64_t faces = faceCount;
  if (faces * kIndexBytesPerFace > kMaxBufferBytes ||
      faces * kAttributeBytesPerFace > kMaxBufferBytes) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                      std::uint32_t vertexFormat, GraphicsDevice* /*device*/,
                      std::unique_ptr<ManagedMesh>& out, MeshContents contents) {
  out.reset();
  const HRESULT status = CheckMeshFVF(faceCount, vertexCount, vertexFormat);
  if (Failed(status)) return status;
  try {
    out = std::make_unique<ManagedMesh>(faceCount, vertexCount, vertexFormat,
                                        VertexStrideOf(vertexFormat), contents);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
