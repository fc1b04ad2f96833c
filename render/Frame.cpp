/*
 * Draws one frame: tracking is brought up to date, then the picture is composed from the
 * application's state. Within the scene the sprites come first with depth testing off, then the
 * dancers with it on, so the dancers cover the background wherever they are drawn. The skin effect
 * is begun once around all dancers, which share its technique and view-projection matrix.
 */
#include "render/Frame.h"

#include <cstdint>

#include "app/Application.h"
#include "model/ModelDrawing.h"
#include "platform/Math.h"
#include "render/Device.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "tracking/Retargeting.h"

namespace {

constexpr std::uint32_t kClearColor = 0xFF000000u;
constexpr std::uint32_t kSpriteColor = 0xFFFFFFFFu;
constexpr float kDancerScale = 3.0f;
// Measured before scaling: neighbouring dancers of a row end up 100 * 3 = 300 units apart.
constexpr float kDancerSpacing = 100.0f;
constexpr int kCopiesEachSide = 3;
constexpr Rect kUserFoundCell{0, 0, 32, 32};
constexpr Rect kSkeletonTrackedCell{32, 0, 64, 32};

// The model's anchor goes to the body position; the spacing moves copies along x; then all is
// scaled, translation included.
void DrawDancer(Application& application, BoneModel& model, float offsetX) {
  const float3& body = application.bodyPosition;
  const float3& anchor = model.anchor;
  const float x = (body.x - anchor.x) + offsetX;
  // Only x and y follow the body. Its z is not used, so the anchor stays at depth 0 however near
  // the user stands.
  const Matrix4 translation = Matrix4::Translation(x, body.y - anchor.y, -anchor.z);
  const Matrix4 scaling = Matrix4::Scaling(kDancerScale, kDancerScale, kDancerScale);
  Device& device = *application.device->d3dDevice;
  DrawBoneModel(Multiply(translation, scaling), model, device, *application.skinEffect);
  device.Flush();  // rasterised while the next dancer is shaded
}

// One dancer in the middle, the left model's copies at offsets 100, 200 and 300, and the right
// model's at the same distances along negative x.
void DrawDancers(Application& application) {
  DrawDancer(application, *application.centerModel, 0.0f);
  for (int i = 1; i <= kCopiesEachSide; ++i) {
    DrawDancer(application, *application.leftModel, kDancerSpacing * static_cast<float>(i));
  }
  for (int i = 1; i <= kCopiesEachSide; ++i) {
    DrawDancer(application, *application.rightModel, -kDancerSpacing * static_cast<float>(i));
  }
}

}  // namespace

void DrawSprites(Application& application, Sprite& sprite) {
  // The sizes are made signed before subtracting, so an image larger than the back buffer gets a
  // negative position: 640 against 800 gives -80, which cuts 80 pixels off each side.
  const PresentParameters& parameters = application.device->presentParameters;
  // Integer halves, truncated toward zero: a difference of -3 places the image at -1.
  const std::int32_t x =
      (static_cast<std::int32_t>(parameters.BackBufferWidth) - application.backgroundWidth) / 2;
  const std::int32_t y =
      (static_cast<std::int32_t>(parameters.BackBufferHeight) - application.backgroundHeight) / 2;
  const float3 position{static_cast<float>(x), static_cast<float>(y), 0.0f};
  sprite.Draw(application.backgroundTexture.get(), nullptr, nullptr, &position, kSpriteColor);

  // Drawn after the background so that it lies on top. Any other tracking state shows no disc.
  if (application.trackingState == UserFound) {
    sprite.Draw(application.statusTexture.get(), &kUserFoundCell, nullptr, nullptr, kSpriteColor);
  } else if (application.trackingState == SkeletonTracked) {
    sprite.Draw(application.statusTexture.get(), &kSkeletonTrackedCell, nullptr, nullptr,
                kSpriteColor);
  }
}

void RenderFrame() {
  UpdateTracking(*theApplication);
  ComposeFrame(*theApplication);
}

void ComposeFrame(Application& application) {
  Device& device = *application.device->d3dDevice;
  device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
  if (Succeeded(device.BeginScene())) {
    device.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);  // sprites neither test nor write depth
    Sprite& sprite = *application.device->sprite;
    if (Succeeded(sprite.Begin(D3DXSPRITE_ALPHABLEND))) {
      DrawSprites(application, sprite);
      sprite.End();
    }
    device.Flush();  // the background is filled while the dancers are shaded
    // Has to come before the effect's Begin, which saves the render states with flags 0: the
    // dancers need the depth test, and End brings back the states as they were at Begin.
    device.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

    SkinMeshEffect& skinEffect = *application.skinEffect;
    skinEffect.effect->SetTechnique(skinEffect.technique);
    skinEffect.effect->SetMatrix(skinEffect.viewProjHandle, skinEffect.viewProjection);
    skinEffect.effect->Begin(nullptr, 0);
    DrawDancers(application);
    skinEffect.effect->End();
    device.EndScene();
  }
  // Outside the scene and reached whether or not BeginScene succeeded.
  device.Present();
}
