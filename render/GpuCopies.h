#pragma once
// The GPU copies of managed meshes and textures. A copy is made when a resource is first drawn
// by a device, and made again when the data changed since (an unlocked mesh) or the copy belongs
// to a device that is gone; no other path restores them.
#include <cstdint>
#include <vector>

#include "platform/Status.h"
#include "render/GpuObjects.h"
#include "render/GpuResource.h"

class Device;
class ManagedMesh;
class Texture;

class MeshGpuCopy : public GpuResource {
 public:
  // The faces of one attribute identifier, contiguous in the index buffer.
  struct Subset {
    std::uint32_t attribute = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
  };

  GpuObject vertexArray;
  GpuObject vertexBuffer;
  GpuObject indexBuffer;
  std::vector<Subset> subsets;  // ascending attribute identifiers, each once

  // The faces of that attribute identifier, or none when no face carries it.
  const Subset* FindSubset(std::uint32_t attribute) const;
};

class TextureGpuCopy : public GpuResource {
 public:
  enum class Alpha { Unknown, Opaque, Translucent };

  GpuObject texture;
  // Whether every texel has alpha 255; looked at when first asked.
  Alpha alpha = Alpha::Unknown;
  // The texture again, bottom row first as a framebuffer holds its rows, in a framebuffer of its
  // own; made when first asked for, to be copied from without turning it over.
  GpuObject uprightTexture;
  GpuObject uprightFramebuffer;
};

// Makes the resource's copy on this device when it has none (or a stale one). Every allocation
// is checked: D3DERR_OUTOFVIDEOMEMORY when the driver runs out of memory (E_OUTOFMEMORY when
// this process does), and then no copy is kept. Start-up uploads everything with these, so that
// a device too small for the content fails the start instead of the first frame.
HRESULT UploadToDevice(Device& device, ManagedMesh& mesh);
HRESULT UploadToDevice(Device& device, Texture& texture);

// The mesh's copy on this device, made first when needed; none when it cannot be made. Binds
// nothing afterwards.
const MeshGpuCopy* PrepareMesh(Device& device, ManagedMesh& mesh);
// The name of the texture's copy on this device, uploaded first when needed: nearest sampling,
// one level, wrapping; 0 when it cannot be made. An upload leaves the texture bound to the active
// unit.
std::uint32_t PrepareTexture(Device& device, Texture& texture);
// Whether every texel of the texture has alpha 255. Prepares the texture's copy when needed.
bool IsOpaqueTexture(Device& device, Texture& texture);
// The framebuffer that holds the texture bottom row first, made first when needed, for
// glBlitFramebuffer to copy rows into a framebuffer as they are. Leaves the read and draw
// framebuffer bindings as they were; may leave a texture bound to the active unit. 0 when it
// cannot be made.
std::uint32_t PrepareUprightFramebuffer(Device& device, Texture& texture);
