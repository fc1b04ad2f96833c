#pragma once
// Drawing in tests: a hidden window on SDL's offscreen driver (no display needed) with the
// graphics device, the skin-mesh effect and the camera of an Application, the back buffer read
// back pixel by pixel, and small models built straight from the records.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/Application.h"
#include "model/BoneModel.h"
#include "platform/Math.h"
#include "render/Device.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"

class Window;

// Colours as the back buffer holds them, 0xAARRGGBB.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// The back buffer as it was read, top row first.
class BackBufferImage {
 public:
  BackBufferImage(int width, int height, std::vector<std::uint8_t> rgba);
  int width() const { return width_; }
  int height() const { return height_; }
  // 0xAARRGGBB of the pixel at column x, row y from the top-left.
  std::uint32_t At(int x, int y) const;
  // Number of pixels of exactly that colour.
  int Count(std::uint32_t argb) const;
  // R, G, B, A a pixel, rows from the top.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> rgba_;
};

// An Application whose device, effect and camera exist, for a back buffer of the given size. It
// is theApplication while it lives. Models and textures are the test's to add.
class RenderHarness {
 public:
  RenderHarness(int width, int height);
  ~RenderHarness();
  RenderHarness(const RenderHarness&) = delete;
  RenderHarness& operator=(const RenderHarness&) = delete;

  Application& application() { return *application_; }
  GraphicsDevice& graphics() { return *application_->device; }
  Device& device() { return *application_->device->d3dDevice; }
  SkinMeshEffect& effect() { return *application_->skinEffect; }
  Window& window() { return *window_; }

  BackBufferImage Snapshot() const;
  // Releases everything in teardown order; the ledger of the device is left to look at.
  void Release();
  const std::shared_ptr<GpuObjectLedger>& ledger() const { return ledger_; }

 private:
  std::unique_ptr<Window> window_;
  std::unique_ptr<Application> application_;
  std::shared_ptr<GpuObjectLedger> ledger_;
};

// A hidden window of that client size on the offscreen driver.
std::unique_ptr<Window> CreateTestWindow(int width, int height);

// glGetError until it reports nothing; the errors seen, in order.
std::vector<unsigned> TakeGlErrors();

// A model vertex in any of the four skinned layouts.
struct TestVertex {
  float3 position;
  std::array<float, 3> weights{1.0f, 0.0f, 0.0f};
  std::array<std::uint8_t, 4> indices{0, 0, 0, 0};
  float3 normal;
  float u = 0.0f;
  float v = 0.0f;
};

struct TestFace {
  std::array<std::uint16_t, 3> corners;
  std::uint32_t attribute = 0;
};

struct TestSubset {
  ColorValue diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  std::unique_ptr<Texture> texture;
};

// A model of one root bone in slot 0 with identity bind matrices, so that every vertex bound to
// slot 0 is drawn under the world matrix alone.
std::unique_ptr<BoneModel> MakeModel(std::uint32_t vertexFormat,
                                     const std::vector<TestVertex>& vertices,
                                     const std::vector<TestFace>& faces,
                                     std::vector<TestSubset> subsets);

// A square of side 2 x half centred on (x, y) at depth z, wound clockwise on screen, in two faces
// of the given attribute; appends to vertices and faces.
void AddSquare(std::vector<TestVertex>& vertices, std::vector<TestFace>& faces, float x, float y,
               float z, float half, std::uint32_t attribute = 0);

// A texture of width x height texels, all of one colour (R, G, B, A).
std::unique_ptr<Texture> SolidTexture(int width, int height, std::array<std::uint8_t, 4> rgba);

// The pixel of back-buffer column and row that a world point (x, y) lands on with the camera: the
// world origin sits on the centre, one unit a pixel, y up.
struct PixelPosition {
  int x;
  int y;
};
PixelPosition WorldToPixel(const BackBufferImage& image, float x, float y);

// 0xAARRGGBB of a colour given as floats 0 to 1, as an RGBA8 back buffer stores it.
std::uint32_t Argb(float r, float g, float b, float a);
