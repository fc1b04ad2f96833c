#include "tools/PreviewRender.h"

#include <cstdlib>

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
    if (const HRESULT status = CreateSkinMeshEffect(*application_->skinEffect, device());
        Failed(status)) {
      error = "cannot create the skin-mesh effect (status " + StatusText(status) + ")";
      return false;
    }
    SetCamera(*application_);
    return true;
  }

  // Clear, the background as the frame draws it (no status disc: nobody is tracked), then the
  // model as the frame draws its centre dancer.
  void Draw(std::unique_ptr<BoneModel> model, std::unique_ptr<Texture> background) {
    application_->centerModel = std::move(model);
    BoneModel& dancer = *application_->centerModel;
    Device& drawing = device();
    drawing.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    if (Failed(drawing.BeginScene())) return;
    if (background) {
      application_->backgroundWidth = background->Width();
      application_->backgroundHeight = background->Height();
      application_->backgroundTexture = std::move(background);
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
    effect.effect->SetMatrix(effect.viewProjHandle, effect.viewProjection);
    effect.effect->Begin(nullptr, 0);
    const Matrix4 translation =
        Matrix4::Translation(-dancer.anchor.x, -dancer.anchor.y, -dancer.anchor.z);
    const Matrix4 scaling = Matrix4::Scaling(kDancerScale, kDancerScale, kDancerScale);
    DrawBoneModel(Multiply(translation, scaling), dancer, drawing, effect);
    effect.effect->End();
    drawing.EndScene();
  }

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
                   int width, int height, PreviewImage& image, std::string& error) {
  PreviewScene scene;
  if (!scene.Create(width, height, error)) return false;
  scene.Draw(std::move(model), std::move(background));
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
