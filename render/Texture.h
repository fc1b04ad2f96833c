#pragma once
// A managed texture: a 32-bit RGBA image of exactly its own size, one level, alpha kept, kept in
// memory and uploaded when first used. Decoding needs no window and no GPU.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Status.h"
#include "render/GpuResource.h"

class GraphicsDevice;

class Texture {
 public:
  Texture(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> rgba);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Rows top to bottom, 4 bytes a texel in the order R, G, B, A.
  const std::vector<std::uint8_t>& Pixels() const { return rgba_; }

  GpuResource* gpu() const { return gpu_.get(); }
  void SetGpu(std::unique_ptr<GpuResource> copy) { gpu_ = std::move(copy); }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint8_t> rgba_;
  std::unique_ptr<GpuResource> gpu_;
};

// Stand in for D3DXCreateTextureFromFileExW / FromResourceExW with the image's own size, one
// level, A8R8G8B8, managed, no filter, no colour key. The format is decided from the content
// (anything stb_image reads). A missing file, undecodable data or a failed allocation fails
// (E_UNEXPECTED, or E_OUTOFMEMORY when memory runs out); device may be none.
HRESULT CreateTextureFromFile(GraphicsDevice* device, std::u16string_view path,
                              std::unique_ptr<Texture>& out);
HRESULT CreateTextureFromMemory(GraphicsDevice* device, std::span<const unsigned char> bytes,
                                std::unique_ptr<Texture>& out);
