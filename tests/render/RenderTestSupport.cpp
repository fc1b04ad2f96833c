/*
 * Builds what the render tests draw with and reads back what they drew. RenderHarness makes a
 * hidden window, the device, the effect and the camera in that order, publishes the application
 * through theApplication, and takes it all down in Release. AddSquare and SolidTexture prepare
 * input that MakeModel packs into a mesh with one bone. Snapshot copies the back buffer into a
 * BackBufferImage, where WorldToPixel finds the pixel of a world position.
 */
#include "tests/render/RenderTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/Window.h"
#include "render/Camera.h"
#include "render/ManagedMesh.h"
#include "render/Texture.h"

namespace {

// Moves the caller's pointer past what was written, so successive calls lay out one vertex. The
// bytes are copied with memcpy because the target is a byte pointer.
void WriteFloats(std::uint8_t*& at, std::initializer_list<float> values) {
  for (const float value : values) {
    std::memcpy(at, &value, sizeof(float));
    at += sizeof(float);
  }
}

}  // namespace

BackBufferImage::BackBufferImage(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

std::uint32_t BackBufferImage::At(int x, int y) const {
  // Without the check, an x past the right edge would quietly read a pixel of the next row.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("pixel outside the back buffer");
  }
  const std::uint8_t* p = &rgba_[static_cast<std::size_t>((y * width_ + x) * 4)];
  // Turns the stored order R, G, B, A into 0xAARRGGBB: the bytes 10 20 F0 FF become 0xFF1020F0.
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
         std::uint32_t{p[2]};
}

// Compares all four channels exactly, so a pixel that is off by one step in one channel is not
// counted.
int BackBufferImage::Count(std::uint32_t argb) const {
  int count = 0;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) count += At(x, y) == argb ? 1 : 0;
  }
  return count;
}

std::unique_ptr<Window> CreateTestWindow(int width, int height) {
  // No display is needed; a developer may still choose another driver to watch.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions options;
  options.width = width;
  options.height = height;
  // A maximized window would not keep the requested size, on which the tests' pixel counts depend.
  options.maximized = false;
  options.visible = false;
  return Window::Create(options);
}

RenderHarness::RenderHarness(int width, int height)
    : window_(CreateTestWindow(width, height)), application_(std::make_unique<Application>()) {
  // Window creation reports failure as null. Throwing here keeps a test from running on a
  // half-built harness.
  if (!window_) throw std::runtime_error("no test window");
  application_->device = std::make_unique<GraphicsDevice>(window_.get());
  if (Failed(CreateGraphicsDevice(*application_->device))) {
    throw std::runtime_error("no graphics device");
  }
  ledger_ = application_->device->d3dDevice->ledger();
  application_->skinEffect = std::make_unique<SkinMeshEffect>();
  if (Failed(CreateSkinMeshEffect(*application_->skinEffect, device()))) {
    throw std::runtime_error("no skin-mesh effect");
  }
  SetCamera(*application_);
  // Set last, so a constructor that throws leaves the global as it was. Keep one harness at a
  // time: a second would take the global over, and whichever is released first sets it to null.
  theApplication = application_.get();
}

RenderHarness::~RenderHarness() {
  Release();
  theApplication = nullptr;
}

void RenderHarness::Release() {
  // Lets a test call Release itself; the destructor's second call then finds nothing to do.
  if (!application_) return;
  // Textures, models and the effect go before the device, because GL objects can be deleted only
  // while their context exists.
  application_->statusTexture.reset();
  application_->backgroundTexture.reset();
  application_->centerModel.reset();
  application_->leftModel.reset();
  application_->rightModel.reset();
  application_->skinEffect.reset();
  ReleaseGraphicsDevice(application_->device);
  application_.reset();
  theApplication = nullptr;
}

BackBufferImage RenderHarness::Snapshot() const {
  std::vector<std::uint8_t> rgba;
  // Reads through the application, so a snapshot must be taken before Release.
  const Device& drawing = *application_->device->d3dDevice;
  drawing.ReadBackBuffer(rgba);
  return BackBufferImage(static_cast<int>(drawing.BackBufferWidth()),
                         static_cast<int>(drawing.BackBufferHeight()), std::move(rgba));
}

std::vector<unsigned> TakeGlErrors() {
  std::vector<unsigned> errors;
  // glGetError returns one recorded error and clears it, and several can be pending, so it is
  // asked until none is left. A GL context must be current.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    errors.push_back(error);
  }
  return errors;
}

std::unique_ptr<BoneModel> MakeModel(std::uint32_t vertexFormat,
                                     const std::vector<TestVertex>& vertices,
                                     const std::vector<TestFace>& faces,
                                     std::vector<TestSubset> subsets) {
  auto model = std::make_unique<BoneModel>();
  model->vertexFormat = vertexFormat;
  // Only the four skinned codes are drawn; tests of other codes draw a 0x100C mesh under them.
  const std::uint32_t meshFormat = VertexStrideOf(vertexFormat) != 0 ? vertexFormat : 0x100C;
  if (Failed(CreateMeshFVF(static_cast<std::uint32_t>(faces.size()),
                           static_cast<std::uint32_t>(vertices.size()), meshFormat, nullptr,
                           model->mesh))) {
    throw std::runtime_error("no mesh");
  }
  ManagedMesh& mesh = *model->mesh;
  auto* vertex = static_cast<std::uint8_t*>(mesh.LockVertexBuffer());
  // The order of the writes is the vertex layout: position 12 bytes, weights 12, indices 4, then
  // 12 for a normal and 8 for texture coordinates if the format has them. 0x100C therefore takes
  // 28 bytes and 0x111C 48.
  for (const TestVertex& v : vertices) {
    WriteFloats(vertex, {v.position.x, v.position.y, v.position.z});
    WriteFloats(vertex, {v.weights[0], v.weights[1], v.weights[2]});
    std::memcpy(vertex, v.indices.data(), 4);
    vertex += 4;
    if ((meshFormat & 0x010) != 0) WriteFloats(vertex, {v.normal.x, v.normal.y, v.normal.z});
    if ((meshFormat & 0x100) != 0) WriteFloats(vertex, {v.u, v.v});
  }
  mesh.UnlockVertexBuffer();
  auto* index = static_cast<std::uint16_t*>(mesh.LockIndexBuffer());
  auto* attribute = static_cast<std::uint32_t*>(mesh.LockAttributeBuffer());
  // Each face gives three 16-bit indices and one 32-bit attribute. The attribute is the number of
  // the subset that draws the face.
  for (const TestFace& face : faces) {
    for (const std::uint16_t corner : face.corners) *index++ = corner;
    *attribute++ = face.attribute;
  }
  mesh.UnlockIndexBuffer();
  mesh.UnlockAttributeBuffer();

  model->subsetCount = static_cast<std::int32_t>(subsets.size());
  model->subsets = std::make_unique<ModelSubset[]>(subsets.size());
  for (std::size_t i = 0; i < subsets.size(); ++i) {
    model->subsets[i].material.Diffuse = subsets[i].diffuse;
    model->subsets[i].texture = std::move(subsets[i].texture);
  }

  // With identity bind matrices, palette slot 0 comes out as the world matrix given to the draw,
  // so vertices on slot 0 follow it directly.
  Bone& root = model->bones[0];
  root.present = true;
  root.bindWorld = Matrix4::Identity();
  root.bindLocal = Matrix4::Identity();
  return model;
}

void AddSquare(std::vector<TestVertex>& vertices, std::vector<TestFace>& faces, float x, float y,
               float z, float half, std::uint32_t attribute) {
  // Indices start after the vertices already there, so squares can be added to one mesh in turn.
  // They are 16 bits wide, which limits a mesh to 65,536 vertices.
  const auto first = static_cast<std::uint16_t>(vertices.size());
  // Each row is x, y, u, v, going round from the bottom left over the top. v is 0 at the upper
  // edge, so the first row of a texture shows at the top.
  const float corners[4][4] = {{x - half, y - half, 0.0f, 1.0f},
                               {x - half, y + half, 0.0f, 0.0f},
                               {x + half, y + half, 1.0f, 0.0f},
                               {x + half, y - half, 1.0f, 1.0f}};
  for (const auto& corner : corners) {
    TestVertex vertex;
    vertex.position = float3{corner[0], corner[1], z};
    vertex.u = corner[2];
    vertex.v = corner[3];
    vertices.push_back(vertex);
  }
  // Bottom-left, top-left, top-right: clockwise as seen on screen.
  faces.push_back({{first, static_cast<std::uint16_t>(first + 1),
                    static_cast<std::uint16_t>(first + 2)},
                   attribute});
  // The other half, also clockwise, so culling keeps both: for a square starting at vertex 4 the
  // faces are 4, 5, 6 and 4, 6, 7.
  faces.push_back({{first, static_cast<std::uint16_t>(first + 2),
                    static_cast<std::uint16_t>(first + 3)},
                   attribute});
}

std::unique_ptr<Texture> SolidTexture(int width, int height, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < width * height; ++i) texels.insert(texels.end(), rgba.begin(), rgba.end());
  return std::make_unique<Texture>(width, height, std::move(texels));
}

PixelPosition WorldToPixel(const BackBufferImage& image, float x, float y) {
  // The world origin is the centre of the picture and one unit is one pixel. floor rounds
  // downwards for negative values too, where a plain cast would round towards zero.
  const int column = static_cast<int>(std::floor(x + static_cast<float>(image.width()) / 2.0f));
  const int fromBottom =
      static_cast<int>(std::floor(y + static_cast<float>(image.height()) / 2.0f));
  // Image rows count from the top while world y points up. In a 100 x 100 image (20.5, 40.5) gives
  // column 70 and 90 from the bottom, so row 9.
  return {column, image.height() - 1 - fromBottom};
}

// Channels must lie in 0 to 1; a larger value would spill into the bits of its neighbour. Halves
// round up, so 0.5 becomes 128.
std::uint32_t Argb(float r, float g, float b, float a) {
  const auto channel = [](float value) {
    return static_cast<std::uint32_t>(std::lround(value * 255.0f));
  };
  return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}
