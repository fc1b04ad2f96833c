#pragma once
// The sprite: textured quads in back-buffer pixels, drawn texel for pixel between Begin and End.
// Begin saves the device's render states and End restores them; in between depth is neither
// tested nor written and nothing is culled. With D3DXSPRITE_ALPHABLEND each texel is blended by
// its alpha (source x alpha + destination x (1 - alpha)) and texels of alpha 0 are skipped.
#include <cstdint>
#include <memory>

#include "platform/Math.h"
#include "platform/Status.h"
#include "render/DeviceTypes.h"
#include "render/GpuObjects.h"

class Device;
class Texture;

constexpr std::uint32_t D3DXSPRITE_ALPHABLEND = 0x10;

class Sprite {
 public:
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  // flags: 0 or D3DXSPRITE_ALPHABLEND. D3DERR_INVALIDCALL inside a batch or for other flags.
  HRESULT Begin(std::uint32_t flags);
  // The source rectangle of texture (all of it when none) with its corner at position - center
  // (each (0, 0, 0) when none), in back-buffer pixels from the top-left; z is not used. color
  // (0xAARRGGBB) multiplies the texels. D3DERR_INVALIDCALL outside a batch or without a texture.
  HRESULT Draw(Texture* texture, const Rect* sourceRect, const float3* center,
               const float3* position, std::uint32_t color);
  HRESULT End();

  // The sprite's objects live in the context, which a reset keeps: nothing to drop or restore.
  HRESULT OnLostDevice() { return S_OK; }
  HRESULT OnResetDevice() { return S_OK; }

 private:
  explicit Sprite(Device& device) : device_(device) {}
  friend HRESULT CreateSprite(Device& device, std::unique_ptr<Sprite>& out);

  Device& device_;
  GpuObject program_;
  GpuObject vertexArray_;
  GpuObject vertexBuffer_;
  GpuObject sampler_;
  int backBufferSizeLocation_ = -1;
  int colorLocation_ = -1;
  int skipTransparentLocation_ = -1;
  // Puts the source rectangle into the back buffer by a framebuffer copy when that gives the very
  // pixels the quad would: color white, the corner on whole pixels, the rectangle inside the
  // texture, and without blending or with a texture of no transparent texel. False otherwise,
  // having drawn nothing.
  bool CopyUnchanged(Texture& texture, const Rect& source, float left, float top,
                     std::uint32_t color);

  bool inBatch_ = false;
  bool alphaBlend_ = false;
  RenderStates savedStates_;
};

// A sprite for the device. E_FAIL when its shaders do not build.
HRESULT CreateSprite(Device& device, std::unique_ptr<Sprite>& out);
