#pragma once
// The GPU copy of a managed resource. Meshes and textures keep their data in memory and create
// their GPU copy when first drawn; the graphics layer owns what the copy holds, so this base is all
// the data side needs to know of it.
class GpuResource {
 public:
  virtual ~GpuResource() = default;
};
