/*
 * Runs the program from window creation to shutdown. RunSorvelin creates the window and the
 * Application, then repeats RunLoopIteration, which dispatches one message or, with none waiting,
 * lets IdleTick draw a frame. Closing goes through MainWindowProc: WM_CLOSE frees the Application,
 * and WM_DESTROY posts the quit that ends the loop. These functions share mainWindow and
 * theApplication; a null theApplication means there is nothing to draw, reset or free.
 */
#include "app/MainWindow.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Startup.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "render/DeviceLoss.h"
#include "render/Frame.h"
#include "render/Texture.h"

namespace {

constexpr const char* kWindowClass = "_SORVELIN_";
constexpr const char* kWindowTitle = "Sorvelin!";
constexpr const char* kWindowIcon = "ICON_APP_MIN";

void DestroyTheApplication() {
  // Teardown can be asked for twice, by WM_CLOSE and again after the loop; the second call finds
  // null and returns.
  if (theApplication == nullptr) return;
  Application* application = theApplication;
  // Cleared first: message boxes and sends inside teardown must find no Application.
  theApplication = nullptr;
  DestroyApplication(application);
}

void IdleTick() {
  if (theApplication == nullptr) return;
  const HRESULT state = CheckDeviceState();
  // An internal driver error closes the program; a state that is neither this nor 0 skips the
  // frame, and the next idle tick asks again.
  if (state == D3DERR_DRIVERINTERNALERROR) {
    SendMessage(mainWindow, WM_CLOSE, 0, 0);
  } else if (state == 0) {
    RenderFrame();
  }
}

void SetWindowIcon(Window& window) {
  std::unique_ptr<Texture> icon;
  // A failure here is dropped: start-up goes on without the icon.
  if (Failed(CreateTextureFromMemory(nullptr, FindResource(kWindowIcon), icon))) return;
  window.SetIcon(icon->Width(), icon->Height(), icon->Pixels().data());
}

}  // namespace

LRESULT MainWindowProc(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Sizes reported while the window is being created arrive before the Application exists and
      // are ignored.
      if (theApplication != nullptr) {
        const HRESULT state = CheckDeviceState();
        if (state == D3DERR_DRIVERINTERNALERROR) {
          SendMessage(mainWindow, WM_CLOSE, 0, 0);
        } else if (state == 0) {
          ResetGraphicsDevice(*theApplication);
        }
      }
      return 0;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
      DestroyTheApplication();
      return DefWindowProc(window, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

std::unique_ptr<Window> CreateMainWindow() {
  WindowOptions options;
  options.title = kWindowTitle;
  options.className = kWindowClass;
  options.width = 1024;
  options.height = 768;
  options.maximized = true;
  options.resizable = false;
  options.procedure = MainWindowProc;
  std::unique_ptr<Window> window = Window::Create(options);
  std::string driver;
  if (window && !VideoDriverShowsWindows(driver)) {
    // No display: a window nobody can see is a failed start, not a program running unseen.
    std::fprintf(stderr, "Sorvelin: no display (the video driver '%s' shows no window)\n",
                 driver.c_str());
    window.reset();
  }
  if (window) SetWindowIcon(*window);
  return window;
}

bool RunLoopIteration() {
  Message message;
  if (PeekMessage(message)) {
    if (message.message == WM_QUIT) return false;
    DispatchMessage(message);
  } else {
    IdleTick();
  }
  return true;
}

int RunSorvelin() {
  mainWindow = nullptr;
  theApplication = nullptr;
  // The window's result is not examined: without one, start-up fails at the device.
  std::unique_ptr<Window> window;
  HRESULT status = E_OUTOFMEMORY;
  try {
    window = CreateMainWindow();
    // InitializeApplication hands mainWindow to the device and fills theApplication, so both are
    // set before it runs.
    mainWindow = window.get();
    theApplication = new Application();
    status = InitializeApplication();
  } catch (const std::bad_alloc&) {
    status = E_OUTOFMEMORY;
  }
  if (Failed(status)) {
    DestroyTheApplication();
    ShowMessageBox(mainWindow, u"Initialize Error", u"Error", MessageBoxWarning);
    if (mainWindow != nullptr) {
      SendMessage(mainWindow, WM_CLOSE, 0, 0);
    } else {
      PostQuitMessage(0);  // no window to close: the loop only takes the quit
    }
  }

  while (RunLoopIteration()) {
  }
  DestroyTheApplication();
  // The pointer is cleared before the window it refers to is destroyed, and the window system is
  // shut down after that window is gone.
  mainWindow = nullptr;
  window.reset();
  ShutdownWindowSystem();
  return 0;
}
