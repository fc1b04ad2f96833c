#pragma once
// The object devices are made from: holds the window system's video layer open for as long as
// it lives.
#include <memory>

#include "platform/Status.h"
#include "render/Device.h"
#include "render/DeviceTypes.h"

class Window;

class GraphicsSystem {
 public:
  // None when the video layer cannot be started (the reason is written to standard error).
  static std::unique_ptr<GraphicsSystem> Create();
  ~GraphicsSystem();
  GraphicsSystem(const GraphicsSystem&) = delete;
  GraphicsSystem& operator=(const GraphicsSystem&) = delete;

  // A device for focusWindow; see Device::Create for the statuses.
  HRESULT CreateDevice(Window* focusWindow, PresentParameters& parameters,
                       std::unique_ptr<Device>& out);

 private:
  GraphicsSystem() = default;
};
