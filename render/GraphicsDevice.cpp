/*
 * Sets up and tears down the program's graphics in a fixed order: graphics system, device, sprite.
 * Each step needs the one before it, so creation stops at the first failure and release runs
 * backwards.
 */
#include "render/GraphicsDevice.h"

#include "platform/Window.h"

namespace {

void FillPresentParameters(GraphicsDevice& device, int clientWidth, int clientHeight) {
  PresentParameters& parameters = device.presentParameters;
  // Starting from fresh defaults keeps values of an earlier call from surviving in the record.
  parameters = PresentParameters{};
  parameters.BackBufferWidth = static_cast<std::uint32_t>(clientWidth);
  parameters.BackBufferHeight = static_cast<std::uint32_t>(clientHeight);
  parameters.BackBufferFormat = D3DFMT_UNKNOWN;
  parameters.BackBufferCount = 0;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = device.window;
  parameters.Windowed = 1;
  parameters.EnableAutoDepthStencil = 1;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  parameters.Flags = 0;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

}  // namespace

HRESULT CreateGraphicsDevice(GraphicsDevice& device) {
  device.direct3d = GraphicsSystem::Create();
  if (!device.direct3d) return E_UNEXPECTED;

  int clientWidth = 0;
  int clientHeight = 0;
  // Without a window the size stays 0 by 0 and is passed on like that.
  if (device.window != nullptr) device.window->GetClientSize(clientWidth, clientHeight);
  FillPresentParameters(device, clientWidth, clientHeight);

  HRESULT status =
      device.direct3d->CreateDevice(device.window, device.presentParameters, device.d3dDevice);
  if (Failed(status)) return status;
  status = CreateSprite(*device.d3dDevice, device.sprite);
  if (Failed(status)) return status;
  // This needs a live device, so it comes after the steps that can fail.
  device.d3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  return S_OK;
}

void ReleaseGraphicsDevice(std::unique_ptr<GraphicsDevice>& device) {
  if (!device) return;
  if (device->d3dDevice) device->d3dDevice->MakeCurrent();  // the sprite's objects live there
  // The sprite goes before the device whose context holds its objects, and the graphics system
  // goes last because it keeps the video layer open.
  device->sprite.reset();
  device->d3dDevice.reset();
  device->direct3d.reset();
  device.reset();
}
