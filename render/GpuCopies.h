#pragma once
// The GPU copies of managed meshes and textures. A copy is made when a resource is first drawn
// by a device, and made again when the data changed since (an unlocked mesh) or the copy belongs
// to a device that is gone; no other path restores them.
#include <cstdint>
#include <vector>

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
  GpuObject texture;
};

// The mesh's copy on this device, made first when needed. Binds nothing afterwards.
const MeshGpuCopy& PrepareMesh(Device& device, ManagedMesh& mesh);
// The name of the texture's copy on this device, uploaded first when needed: nearest sampling,
// one level, wrapping. An upload leaves the texture bound to the active unit.
std::uint32_t PrepareTexture(Device& device, Texture& texture);
