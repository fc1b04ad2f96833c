/*
 * Polls the device before drawing and, when it asks for a reset, resizes its back buffer to the
 * window. The effect and sprite let go first, the device resets, then both are restored and the
 * camera follows.
 */
#include "render/DeviceLoss.h"

#include "app/Application.h"
#include "platform/Window.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"

namespace {

void GetClientSize(GraphicsDevice& device, int& width, int& height) {
  width = 0;
  height = 0;
  // A minimised or missing window counts as 0 x 0, which Reset accepts.
  if (device.d3dDevice->faults().minimisedWindow || device.window == nullptr) return;
  device.window->GetClientSize(width, height);
}

}  // namespace

HRESULT CheckDeviceState() {
  GraphicsDevice& device = *theApplication->device;
  const HRESULT level = device.d3dDevice->TestCooperativeLevel();
  if (level == D3DERR_DEVICENOTRESET) {
    ResetGraphicsDevice(*theApplication);
  } else if (level == D3DERR_DRIVERINTERNALERROR) {
    ShowMessageBox(device.window, u"内部ドライバ エラー", u"Error", MessageBoxWarning);
  }
  return level;
}

void ResetGraphicsDevice(Application& application) {
  GraphicsDevice& device = *application.device;
  Effect& effect = *application.skinEffect->effect;
  effect.OnLostDevice();
  device.sprite->OnLostDevice();
  int width = 0;
  int height = 0;
  GetClientSize(device, width, height);
  device.presentParameters.BackBufferWidth = static_cast<std::uint32_t>(width);
  device.presentParameters.BackBufferHeight = static_cast<std::uint32_t>(height);
  device.d3dDevice->Reset(device.presentParameters);
  device.sprite->OnResetDevice();
  effect.OnResetDevice();
  // Comes last because the projection depends on the back-buffer size that Reset has just set.
  SetCamera(application);
}
