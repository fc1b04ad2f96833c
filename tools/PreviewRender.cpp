/*
 * Draws one model into a hidden window's back buffer, reads the pixels back and encodes them as a
 * PNG. A local scene object owns the window and the Application that the shared camera and sprite
 * code works on, and its steps run in a set order: create, draw, read, destroy. The pixels are
 * copied into plain memory before the scene goes away, so flipping and writing the picture need no
 * device.
 */
#include "tools/PreviewRender.h"

#include <cstdlib>
#include <utility>

#include "app/Application.h"
#include "model/ModelDrawing.h"
#include "platform/Window.h"
#include "render/Camera.h"
#include "render/Frame.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "render/Sprite.h"
#include "tools/PngEncoding.h"
#include "tools/StagedFiles.h"

namespace {

// The frame's own values for the centre dancer.
constexpr std::uint32_t kClearColor = 0xFF000000u;
constexpr float kDancerScale = 3.0f;
constexpr float kMillimetresPerUnit = 17.0f;  // a 100-unit model as a 1.7 m person
// In millimetres, like the scaled model: what is nearer than 10 cm or farther than 20 m is
// clipped.
constexpr float kPinholeNear = 100.0f;
constexpr float kPinholeFar = 20000.0f;

// Left-handed perspective projection of a pinhole camera at the origin looking along +z, depth
// 0 (near) to 1 (far), row vectors.
Matrix4 PinholeProjection(float focal, int width, int height) {
  Matrix4 projection;
  // With a focal length of 525 and a width of 640 this is 1.640625. A point at x = 320, z = 525
  // becomes 525, and dividing by w = 525 gives 1, the right edge of the picture.
  projection.m[0][0] = 2.0f * focal / static_cast<float>(width);
  projection.m[1][1] = 2.0f * focal / static_cast<float>(height);
  projection.m[2][2] = kPinholeFar / (kPinholeFar - kPinholeNear);
  // Copies z into w, so that the divide by w shrinks things with distance; m[3][3] is 0 below so
  // that nothing is added to it.
  projection.m[2][3] = 1.0f;
  // Shifts depth so that z = 100 gives 0; z = 20000 gives 20000, which the divide by w turns into
  // 1.
  projection.m[3][2] = -kPinholeNear * kPinholeFar / (kPinholeFar - kPinholeNear);
  projection.m[3][3] = 0.0f;
  return projection;
}

std::string StatusText(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// The Application the camera and drawing read, released in the program's teardown order.
class PreviewScene {
 public:
  PreviewScene() : application_(std::make_unique<Application>()) {}
  ~PreviewScene() {
    // The texture, model and effect go while the device still exists, then the device, then the
    // window it was made for, and the window system last. This also runs when Create stopped
    // early, so some of these pointers may still be empty.
    application_->backgroundTexture.reset();
    application_->centerModel.reset();
    application_->skinEffect.reset();
    ReleaseGraphicsDevice(application_->device);
    application_.reset();
    window_.reset();
    ShutdownWindowSystem();
  }
  PreviewScene(const PreviewScene&) = delete;
  PreviewScene& operator=(const PreviewScene&) = delete;

  bool Create(int width, int height, std::string& error) {
    // Set before the window is created, because SDL reads the variable when its video starts. The
    // final 0 keeps a value that is already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions options;
    options.title = "Sorvelin preview";
    options.width = width;
    options.height = height;
    options.maximized = false;
    options.visible = false;
    window_ = Window::Create(options);
    if (!window_) {
      error = "cannot open a window for drawing";
      return false;
    }
    application_->device = std::make_unique<GraphicsDevice>(window_.get());
    if (const HRESULT status = CreateGraphicsDevice(*application_->device); Failed(status)) {
      error = "cannot create the graphics device (status " + StatusText(status) + ")";
      return false;
    }
    application_->skinEffect = std::make_unique<SkinMeshEffect>();
    // device() dereferences d3dDevice, so this has to follow the successful device creation above.
    if (const HRESULT status = CreateSkinMeshEffect(*application_->skinEffect, device());
        Failed(status)) {
      error = "cannot create the skin-mesh effect (status " + StatusText(status) + ")";
      return false;
    }
    SetCamera(*application_);
    return true;
  }

  // Clear, the background as the frame draws it (no status disc: nobody is tracked), then the
  // model as the frame draws its centre dancer, through the program's camera or a pinhole one.
  void Draw(std::unique_ptr<BoneModel> model, std::unique_ptr<Texture> background,
            const PinholeView* pinhole) {
    // The scene takes ownership so that its destructor can free the model ahead of the device.
    application_->centerModel = std::move(model);
    BoneModel& dancer = *application_->centerModel;
    Device& drawing = device();
    drawing.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    if (Failed(drawing.BeginScene())) return;
    if (background) {
      // The size is read before the pointer is moved away below.
      application_->backgroundWidth = background->Width();
      application_->backgroundHeight = background->Height();
      application_->backgroundTexture = std::move(background);
      // With depth off the background leaves no depth values behind, so it cannot hide parts of
      // the model drawn after it.
      drawing.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      Sprite& sprite = *application_->device->sprite;
      if (Succeeded(sprite.Begin(D3DXSPRITE_ALPHABLEND))) {
        DrawSprites(*application_, sprite);
        sprite.End();
      }
    }
    drawing.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    SkinMeshEffect& effect = *application_->skinEffect;
    effect.effect->SetTechnique(effect.technique);
    // With row vectors the left factor applies first: the anchor moves to the origin, then the
    // model is scaled about it. For an anchor at height 50, a point at height 60 ends at (60 - 50)
    // * 3 = 30.
    const Matrix4 translation =
        Matrix4::Translation(-dancer.anchor.x, -dancer.anchor.y, -dancer.anchor.z);
    Matrix4 world = Multiply(translation, Matrix4::Scaling(kDancerScale, kDancerScale, kDancerScale));
    if (pinhole != nullptr) {
      const PresentParameters& parameters = application_->device->presentParameters;
      // Replaces the matrix kept in the effect, which is what gets uploaded below. The back
      // buffer's size sets the scale of each axis.
      effect.viewProjection = PinholeProjection(pinhole->focalPixels, static_cast<int>(parameters.BackBufferWidth),
                                                static_cast<int>(parameters.BackBufferHeight));
      // The dancer mirrors the actor, so it stands at the torso's mirror image across x.
      const float* torso = pinhole->torsoMm;
      // For a torso at (200, 100, 2000), the anchor lands at (-200, 100, 2000) and a point 10
      // units above it at height 100 + 170 = 270.
      world = Multiply(Multiply(translation, Matrix4::Scaling(kMillimetresPerUnit, kMillimetresPerUnit,
                                                              kMillimetresPerUnit)),
                       Matrix4::Translation(-torso[0], torso[1], torso[2]));
    }
    effect.effect->SetMatrix(effect.viewProjHandle, effect.viewProjection);
    effect.effect->Begin(nullptr, 0);
    DrawBoneModel(world, dancer, drawing, effect);
    effect.effect->End();
    drawing.EndScene();
  }

  // The size comes from the back buffer itself, so it describes the pixels that were read.
  void Read(PreviewImage& image) const {
    const Device& drawing = *application_->device->d3dDevice;
    image.width = static_cast<int>(drawing.BackBufferWidth());
    image.height = static_cast<int>(drawing.BackBufferHeight());
    drawing.ReadBackBuffer(image.rgba);
  }

 private:
  Device& device() { return *application_->device->d3dDevice; }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Application> application_;
};

}  // namespace

bool RenderPreview(std::unique_ptr<BoneModel> model, std::unique_ptr<Texture> background,
                   int width, int height, PreviewImage& image, std::string& error,
                   const PinholeView* pinhole) {
  // A local object, so its teardown runs on each return, a failed Create included.
  PreviewScene scene;
  if (!scene.Create(width, height, error)) return false;
  scene.Draw(std::move(model), std::move(background), pinhole);
  scene.Read(image);
  return true;
}

bool WritePreviewPng(const PreviewImage& image, const std::string& path, std::string& error) {
  // Encoded in memory: the encoder's own file writing ignores failed writes.
  const std::vector<std::uint8_t> png = EncodePng(image.width, image.height, image.rgba.data());
  if (png.empty()) {
    error = "cannot encode the picture for " + path;
    return false;
  }
  return WriteWholeFile(std::filesystem::path(std::u8string(path.begin(), path.end())), png, error);
}

void FlipLeftRight(PreviewImage& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row) {
    std::uint8_t* pixels = image.rgba.data() + row * width * 4;
    // Swaps pixels from both ends inwards: with a width of 5, columns 0 and 4, then 1 and 3, and
    // column 2 stays. The width must be at least 1 when there are rows, since width - 1 is
    // unsigned.
    for (std::size_t left = 0, right = width - 1; left < right; ++left, --right) {
      // Channels keep their order within the pixel, so only positions change, not colours.
      for (std::size_t channel = 0; channel < 4; ++channel) {
        std::swap(pixels[left * 4 + channel], pixels[right * 4 + channel]);
      }
    }
  }
}
