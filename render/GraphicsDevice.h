#pragma once
// The graphics device of the program: the device that draws into the main window, the sprite for
// the background and the status disc, and the present parameters whose back-buffer width and
// height are the current drawing size.
#include <memory>

#include "platform/Status.h"
#include "render/Device.h"
#include "render/DeviceTypes.h"
#include "render/GraphicsSystem.h"
#include "render/Sprite.h"

class Window;

class GraphicsDevice {
 public:
  explicit GraphicsDevice(Window* deviceWindow) : window(deviceWindow) {}

  Window* window;  // never changed; also owns the driver-error message
  std::unique_ptr<GraphicsSystem> direct3d;
  std::unique_ptr<Device> d3dDevice;
  std::unique_ptr<Sprite> sprite;
  PresentParameters presentParameters;
};

// Creates the graphics system, the device for window at the window's client size (16-bit depth,
// one back buffer, vertical sync where offered) and the sprite, then enables alpha blending.
// E_UNEXPECTED without a graphics system; otherwise the failing status unchanged, with what was
// made left in the record.
HRESULT CreateGraphicsDevice(GraphicsDevice& device);

// Releases the sprite, the device and the graphics system, each only when there, then frees the
// record; device is none afterwards.
void ReleaseGraphicsDevice(std::unique_ptr<GraphicsDevice>& device);
