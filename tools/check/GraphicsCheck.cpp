/*
 * Makes a hidden window, a device on it and an effect on the device, and reports the first of
 * these steps that fails. Each step needs the one before, so Run stops at a fault and leaves the
 * later members empty. The probe's destructor then takes down what exists, in reverse order.
 * Without a display, CheckGraphics adds a note and asks for the offscreen driver before the probe
 * makes its window.
 */
#include "tools/check/GraphicsCheck.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Window.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "tools/ToolText.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as no display.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::string StatusText(HRESULT status) {
  return "status " + HexCode(static_cast<unsigned>(status), 8);
}

// The device, the effect and the window, released in the program's order.
class GraphicsProbe {
 public:
  // Also runs after a Run that stopped early, so device_ may be null here. The window system is
  // shut down last, even if no window was made.
  ~GraphicsProbe() {
    effect_.reset();
    if (device_) ReleaseGraphicsDevice(device_);
    window_.reset();
    ShutdownWindowSystem();
  }

  void Run(CheckReport& report) {
    WindowOptions options;
    options.title = "Sorvelin check";
    options.width = 64;
    options.height = 64;
    options.maximized = false;
    options.visible = false;
    window_ = Window::Create(options);
    if (!window_) {
      report.Fault("OpenGL", "no window can be made for drawing (see the line above)");
      return;
    }
    // Held in the member before it is set up, so the destructor releases it even when
    // CreateGraphicsDevice fails halfway.
    device_ = std::make_unique<GraphicsDevice>(window_.get());
    if (const HRESULT status = CreateGraphicsDevice(*device_); Failed(status)) {
      report.Fault("OpenGL", "no OpenGL 3.3 core device (" + StatusText(status) +
                                 "; the line above says why)");
      return;
    }
    report.Pass("OpenGL", "a 3.3 core device");
    effect_ = std::make_unique<SkinMeshEffect>();
    if (const HRESULT status = CreateSkinMeshEffect(*effect_, *device_->d3dDevice);
        Failed(status)) {
      report.Fault("effect", "the skin-mesh effect does not compile (" + StatusText(status) + ")");
      return;
    }
    report.Pass("effect", "the skin-mesh effect compiles");
  }

 private:
  std::unique_ptr<Window> window_;
  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<SkinMeshEffect> effect_;
};

}  // namespace

void CheckGraphics(CheckReport& report) {
  if (!HasDisplay()) {
    report.Note("display", "none (DISPLAY is not set): the program needs one; OpenGL is "
                           "checked offscreen");
    // SDL reads this when its video part starts, so it has to be set before Window::Create. The 0
    // keeps a driver the user has already chosen.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  GraphicsProbe probe;
  probe.Run(report);
}
