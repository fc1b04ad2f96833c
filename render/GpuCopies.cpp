/*
 * Keeps GL copies of meshes and textures, made at first use and stored with the object they were
 * made from. A copy is reused while it belongs to the asking device and, for a mesh, is not stale;
 * otherwise a new one is built and replaces it. Each upload clears old GL errors, allocates, then
 * reads the errors back, and a copy is stored only when none were found. The Prepare functions
 * turn a failure into null or 0, so the caller can skip the draw. All of this needs the device's
 * GL context to be current.
 */
#include "render/GpuCopies.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>

#include "render/Device.h"
#include "render/ManagedMesh.h"
#include "render/Texture.h"
#include "render/VertexSemantics.h"

namespace {

// With a buffer bound to GL_ARRAY_BUFFER, GL takes the pointer argument as a byte offset into that
// buffer.
const void* ByteOffset(std::uint32_t offset) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

void EnableFloats(const VertexSemantic& input, int components, std::uint32_t stride,
                  std::uint32_t offset) {
  glEnableVertexAttribArray(input.location);
  glVertexAttribPointer(input.location, components, GL_FLOAT, GL_FALSE,
                        static_cast<GLsizei>(stride), ByteOffset(offset));
}

// Position, three weights and four index bytes lead every skinned format; a normal and a pair of
// texture coordinates follow when the format has them.
void DescribeVertices(std::uint32_t vertexFormat, std::uint32_t stride) {
  EnableFloats(kPositionInput, 3, stride, 0);
  EnableFloats(kBlendWeightInput, 3, stride, 12);
  glEnableVertexAttribArray(kBlendIndicesInput.location);
  glVertexAttribIPointer(kBlendIndicesInput.location, 4, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(stride), ByteOffset(24));
  std::uint32_t offset = 28;
  if ((vertexFormat & D3DFVF_NORMAL) != 0) {
    EnableFloats(kNormalInput, 3, stride, offset);
    offset += 12;
  }
  if ((vertexFormat & D3DFVF_TEX1) != 0) EnableFloats(kTexCoordInput, 2, stride, offset);
}

// The index triples regrouped so that each attribute identifier's faces are contiguous, in their
// original order within the group.
std::vector<std::uint16_t> GroupFacesByAttribute(const ManagedMesh& mesh,
                                                 std::vector<MeshGpuCopy::Subset>& subsets) {
  const std::uint32_t faceCount = mesh.GetNumFaces();
  const std::uint32_t* attributes = mesh.AttributeData();
  std::vector<std::uint32_t> faces(faceCount);
  std::iota(faces.begin(), faces.end(), 0u);
  // Sorts face numbers, not the triples themselves, and stays stable to keep the order within a
  // group. With attributes 1, 0, 1 the faces come out as 1, 0, 2, and the subsets are attribute 0
  // from index 0 with 3 indices and attribute 1 from index 3 with 6.
  std::stable_sort(faces.begin(), faces.end(), [attributes](std::uint32_t a, std::uint32_t b) {
    return attributes[a] < attributes[b];
  });
  std::vector<std::uint16_t> grouped;
  grouped.reserve(static_cast<std::size_t>(faceCount) * 3);
  subsets.clear();
  for (const std::uint32_t face : faces) {
    const std::uint32_t attribute = attributes[face];
    if (subsets.empty() || subsets.back().attribute != attribute) {
      subsets.push_back({attribute, static_cast<std::uint32_t>(grouped.size()), 0});
    }
    for (int corner = 0; corner < 3; ++corner) {
      grouped.push_back(mesh.IndexData()[face * 3 + static_cast<std::uint32_t>(corner)]);
    }
    subsets.back().indexCount += 3;
  }
  return grouped;
}

// Errors left by earlier calls are not the next allocation's.
void ClearGlErrors() {
  // GL may hold several error flags and glGetError clears one a call, hence the loop.
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The status of the allocations since ClearGlErrors: the driver's out-of-memory (or a fault a
// test injected) is the device's D3DERR_OUTOFVIDEOMEMORY; any other error means the copy is not
// what was asked for.
HRESULT AllocationStatus(Device& device) {
  HRESULT status = device.TakeAllocationFault() ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
  // Reads until no error is left, and out-of-memory wins whatever the order: an invalid operation
  // followed by GL_OUT_OF_MEMORY still reports D3DERR_OUTOFVIDEOMEMORY.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    if (status == D3D_OK || error == GL_OUT_OF_MEMORY) {
      status = error == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    }
  }
  return status;
}

// Builds the copy without judging it: the caller clears the GL errors before and reads them after.
// Memory for the vectors may run out, which leaves as std::bad_alloc.
std::unique_ptr<MeshGpuCopy> UploadMesh(Device& device, const ManagedMesh& mesh) {
  auto copy = std::make_unique<MeshGpuCopy>();
  const std::vector<std::uint16_t> indices = GroupFacesByAttribute(mesh, copy->subsets);
  copy->vertexArray = GpuObject(GpuObjectKind::VertexArray, device.ledger());
  copy->vertexBuffer = GpuObject(GpuObjectKind::Buffer, device.ledger());
  copy->indexBuffer = GpuObject(GpuObjectKind::Buffer, device.ledger());

  glBindVertexArray(copy->vertexArray.name());
  glBindBuffer(GL_ARRAY_BUFFER, copy->vertexBuffer.name());
  glBufferData(GL_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh.GetNumVertices()) * mesh.GetStride(),
               mesh.VertexData(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, copy->indexBuffer.name());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
               GL_STATIC_DRAW);
  DescribeVertices(mesh.GetFVF(), mesh.GetStride());
  // The vertex array is released first because it holds the index buffer binding; unbinding that
  // buffer while the array is bound would leave the copy without indices. The GL_ARRAY_BUFFER
  // binding is not part of it and can be cleared afterwards.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return copy;
}

// Compares ledgers by address: an object made for another device carries that device's ledger, and
// the copy is then built anew.
bool IsCopyOf(const GpuObject& object, const Device& device) {
  return object.ledger() == device.ledger().get();
}

}  // namespace

// The binary search relies on GroupFacesByAttribute leaving the subsets in ascending order of
// attribute. Null means no face has this attribute.
const MeshGpuCopy::Subset* MeshGpuCopy::FindSubset(std::uint32_t attribute) const {
  const auto found = std::lower_bound(
      subsets.begin(), subsets.end(), attribute,
      [](const Subset& subset, std::uint32_t wanted) { return subset.attribute < wanted; });
  if (found == subsets.end() || found->attribute != attribute) return nullptr;
  return &*found;
}

const MeshGpuCopy* PrepareMesh(Device& device, ManagedMesh& mesh) {
  const auto* copy = dynamic_cast<const MeshGpuCopy*>(mesh.gpu());
  if (copy != nullptr && !mesh.GpuStale() && IsCopyOf(copy->vertexArray, device)) return copy;
  if (Failed(UploadToDevice(device, mesh))) return nullptr;
  // The static cast holds because a successful upload leaves a MeshGpuCopy in the mesh, either the
  // one found or the new one.
  return static_cast<const MeshGpuCopy*>(mesh.gpu());
}

HRESULT UploadToDevice(Device& device, ManagedMesh& mesh) {
  const auto* current = dynamic_cast<const MeshGpuCopy*>(mesh.gpu());
  if (current != nullptr && !mesh.GpuStale() && IsCopyOf(current->vertexArray, device)) {
    return D3D_OK;
  }
  ClearGlErrors();
  std::unique_ptr<MeshGpuCopy> fresh;
  try {
    fresh = UploadMesh(device, mesh);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT status = AllocationStatus(device);
  if (Failed(status)) return status;  // the failed copy goes; the next draw tries again
  // Reached only on success, so a failed upload leaves the earlier copy and the stale mark as they
  // were.
  mesh.SetGpu(std::move(fresh));
  mesh.MarkGpuCurrent();
  return D3D_OK;
}

namespace {

TextureGpuCopy* PreparedCopy(Device& device, Texture& texture) {
  if (PrepareTexture(device, texture) == 0) return nullptr;
  return static_cast<TextureGpuCopy*>(texture.gpu());
}

// Makes a second texture with the rows in GL's bottom-up order, and a framebuffer to read it from.
// The caller's framebuffer bindings are saved and put back, but GL_TEXTURE_2D on the active unit
// stays bound to the new texture.
void MakeUprightCopy(Device& device, Texture& texture, TextureGpuCopy& copy) {
  ClearGlErrors();
  GLint readFramebuffer = 0;
  GLint drawFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  const GLsizei width = texture.Width();
  const GLsizei height = texture.Height();

  copy.uprightTexture = GpuObject(GpuObjectKind::Texture, device.ledger());
  glBindTexture(GL_TEXTURE_2D, copy.uprightTexture.name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  copy.uprightFramebuffer = GpuObject(GpuObjectKind::Framebuffer, device.ledger());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.uprightFramebuffer.name());
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         copy.uprightTexture.name(), 0);
  // Rows went up top row first: copied turned over, the top row comes last.
  const GpuObject source(GpuObjectKind::Framebuffer, device.ledger());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.name());
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         copy.texture.name(), 0);
  // The destination's y runs from height down to 0, which mirrors the rows: in an image 4 high,
  // row 0 lands in row 3.
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  if (Failed(AllocationStatus(device))) {
    // Emptied so that the name is 0 again, by which PrepareUprightFramebuffer knows to try once
    // more at the next call.
    copy.uprightFramebuffer = GpuObject();
    copy.uprightTexture = GpuObject();
  }
}

}  // namespace

// The pixels are scanned once and the answer is kept in the GPU copy, so a new copy is scanned
// afresh. A texture that cannot be uploaded counts as not opaque.
bool IsOpaqueTexture(Device& device, Texture& texture) {
  TextureGpuCopy* prepared = PreparedCopy(device, texture);
  if (prepared == nullptr) return false;
  TextureGpuCopy& copy = *prepared;
  if (copy.alpha == TextureGpuCopy::Alpha::Unknown) {
    const std::vector<std::uint8_t>& rgba = texture.Pixels();
    bool opaque = true;
    // Alpha is the fourth byte of each texel, at 3, 7, 11 and so on. A single value below 255
    // makes the whole texture translucent.
    for (std::size_t i = 3; i < rgba.size(); i += 4) opaque &= rgba[i] == 0xFF;
    copy.alpha = opaque ? TextureGpuCopy::Alpha::Opaque : TextureGpuCopy::Alpha::Translucent;
  }
  return copy.alpha == TextureGpuCopy::Alpha::Opaque;
}

std::uint32_t PrepareUprightFramebuffer(Device& device, Texture& texture) {
  TextureGpuCopy* copy = PreparedCopy(device, texture);
  if (copy == nullptr) return 0;
  if (copy->uprightFramebuffer.name() == 0) MakeUprightCopy(device, texture, *copy);
  return copy->uprightFramebuffer.name();
}

// 0 is free to mean failure, since GL never gives that name to a generated texture.
std::uint32_t PrepareTexture(Device& device, Texture& texture) {
  if (Failed(UploadToDevice(device, texture))) return 0;
  return static_cast<const TextureGpuCopy*>(texture.gpu())->texture.name();
}

// There is no stale test as for meshes: a copy on this device counts as current. An upload leaves
// the new texture bound to GL_TEXTURE_2D on the active unit.
HRESULT UploadToDevice(Device& device, Texture& texture) {
  const auto* copy = dynamic_cast<const TextureGpuCopy*>(texture.gpu());
  if (copy != nullptr && IsCopyOf(copy->texture, device)) return D3D_OK;

  ClearGlErrors();
  auto fresh = std::make_unique<TextureGpuCopy>();
  fresh->texture = GpuObject(GpuObjectKind::Texture, device.ledger());
  glBindTexture(GL_TEXTURE_2D, fresh->texture.name());
  // The pixels have no padding between rows. An alignment of 8 left set elsewhere would misread
  // odd widths: a row of 3 texels is 12 bytes but would be stepped over as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows go up top row first, so texture coordinate (0, 0) is the image's top-left texel.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.Width(), texture.Height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texture.Pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  const HRESULT status = AllocationStatus(device);
  if (Failed(status)) return status;  // the failed copy goes; the next use tries again
  texture.SetGpu(std::move(fresh));
  return D3D_OK;
}
