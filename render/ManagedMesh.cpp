/*
 * Keeps a mesh's vertices, 16-bit indices and per-face attributes in ordinary memory, and works
 * out vertex sizes from flexible-vertex-format codes. CreateMeshFVF is the checked way in:
 * CheckMeshFVF refuses bad counts and formats, FvfVertexStride supplies the stride, and the
 * constructor then allocates without checks of its own. Writers take a pointer from a lock call
 * and finish with the matching unlock, which marks the GPU copy stale.
 */
#include "render/ManagedMesh.h"

#include <limits>
#include <new>

namespace {

// Buffer sizes must fit in 32 bits; the limit and the per-face sizes are 64-bit so that the
// products compared with it cannot wrap.
constexpr std::uint64_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kIndexBytesPerFace = 3 * sizeof(std::uint16_t);
constexpr std::uint64_t kAttributeBytesPerFace = sizeof(std::uint32_t);

template <typename T>
std::unique_ptr<T[]> MakeBuffer(std::size_t count, MeshContents contents) {
  // The overwrite form leaves the elements with indeterminate values, so a caller that does not
  // ask for zeroed contents must write them before reading.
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

// Knows just four skinned layouts and gives 0 for others, whereas FvfVertexStride computes the
// general case. For 0x111C the 48 bytes are 12 of position, 12 of weights, 4 of indices, 12 of
// normal and 8 of texture coordinates.
std::uint32_t VertexStrideOf(std::uint32_t vertexFormat) {
  switch (vertexFormat) {
    case 0x100C: return 28;
    case 0x101C: return 40;
    case 0x110C: return 36;
    case 0x111C: return 48;
    default: return 0;
  }
}

namespace {

// Flexible-vertex-format fields.
constexpr std::uint32_t kFvfReserved = 0x0001 | 0x6000;
constexpr std::uint32_t kFvfPositionMask = 0x000E;
constexpr std::uint32_t kFvfXyz = 0x0002;
constexpr std::uint32_t kFvfXyzRhw = 0x0004;
constexpr std::uint32_t kFvfXyzB1 = 0x0006;
constexpr std::uint32_t kFvfNormal = 0x0010;
constexpr std::uint32_t kFvfPointSize = 0x0020;
constexpr std::uint32_t kFvfDiffuse = 0x0040;
constexpr std::uint32_t kFvfSpecular = 0x0080;
constexpr std::uint32_t kFvfTexCountMask = 0x0F00;
constexpr std::uint32_t kFvfTexCountShift = 8;
constexpr std::uint32_t kFvfLastBetaUbyte4 = 0x1000;
constexpr std::uint32_t kFvfLastBetaColor = 0x8000;
constexpr std::uint32_t kMaxTexCoordSets = 8;
constexpr std::uint32_t kFloatBytes = 4;

// Bytes of the position and its blend data; false for five blend weights. A last-beta flag turns
// the last weight into four index bytes, and means nothing without blend weights.
bool PositionBytes(std::uint32_t vertexFormat, std::uint32_t& bytes) {
  const std::uint32_t position = vertexFormat & kFvfPositionMask;
  bytes = 0;
  if (position == 0) return true;
  if (position == kFvfXyz) {
    bytes = 3 * kFloatBytes;
    return true;
  }
  if (position == kFvfXyzRhw) {
    bytes = 4 * kFloatBytes;
    return true;
  }
  // Position codes from 0x0006 rise by 2 per blend weight: 0x000C gives (12 - 6) / 2 + 1 = 4. With
  // a last-beta flag that becomes 3 weights plus 4 index bytes, so 12 + 12 + 4 = 28 bytes.
  std::uint32_t weights = (position - kFvfXyzB1) / 2 + 1;
  const bool indices = (vertexFormat & (kFvfLastBetaUbyte4 | kFvfLastBetaColor)) != 0;
  if (indices) --weights;
  // Code 0x000E means five weights and passes only with a last-beta flag, which lowers the count
  // to 4.
  if (weights > 4) return false;
  bytes = 3 * kFloatBytes + weights * kFloatBytes + (indices ? 4 : 0);
  return true;
}

// Each set's size code: 0 two floats, 1 three, 2 four, 3 one.
std::uint32_t TexCoordSetBytes(std::uint32_t vertexFormat, std::uint32_t set) {
  constexpr std::uint32_t kFloatsBySizeCode[] = {2, 3, 4, 1};
  // Size codes take two bits per set from bit 16 upwards, so set 1 is read from bits 18 and 19. A
  // format without these bits has code 0, two floats or 8 bytes, for each set.
  return kFloatsBySizeCode[(vertexFormat >> (16 + 2 * set)) & 0x3] * kFloatBytes;
}

}  // namespace

std::uint32_t FvfVertexStride(std::uint32_t vertexFormat) {
  const std::uint32_t texCoordSets = (vertexFormat & kFvfTexCountMask) >> kFvfTexCountShift;
  std::uint32_t stride = 0;
  // PositionBytes runs last and also starts the sum, so the additions below build on the
  // position's size.
  if ((vertexFormat & kFvfReserved) != 0 || texCoordSets > kMaxTexCoordSets ||
      !PositionBytes(vertexFormat, stride)) {
    return 0;
  }
  if ((vertexFormat & kFvfNormal) != 0) stride += 3 * kFloatBytes;
  if ((vertexFormat & kFvfPointSize) != 0) stride += kFloatBytes;
  if ((vertexFormat & kFvfDiffuse) != 0) stride += 4;
  if ((vertexFormat & kFvfSpecular) != 0) stride += 4;
  for (std::uint32_t set = 0; set < texCoordSets; ++set) {
    stride += TexCoordSetBytes(vertexFormat, set);
  }
  return stride;  // 0 for a vertex of nothing, which no vertex buffer can hold
}

HRESULT CheckMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                     std::uint32_t vertexFormat) {
  const std::uint32_t stride = FvfVertexStride(vertexFormat);
  if (faceCount == 0 || vertexCount == 0 || vertexCount > kMaxMeshVertices || stride == 0) {
    return D3DERR_INVALIDCALL;
  }
  const std::uint64_t faces = faceCount;
  // At 6 index bytes per face the first test is the tighter one: it fails above 715827882 faces.
  if (faces * kIndexBytesPerFace > kMaxBufferBytes ||
      faces * kAttributeBytesPerFace > kMaxBufferBytes) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateMeshFVF(std::uint32_t faceCount, std::uint32_t vertexCount,
                      std::uint32_t vertexFormat, GraphicsDevice* /*device*/,
                      std::unique_ptr<ManagedMesh>& out, MeshContents contents) {
  // Clearing the result first means a failure of any kind leaves the caller with no mesh, not the
  // former one.
  out.reset();
  const HRESULT status = CheckMeshFVF(faceCount, vertexCount, vertexFormat);
  if (Failed(status)) return status;
  try {
    out = std::make_unique<ManagedMesh>(faceCount, vertexCount, vertexFormat,
                                        FvfVertexStride(vertexFormat), contents);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
