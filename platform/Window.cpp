#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/MessageBoxSignals.h"
#include "platform/Text.h"

namespace {

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// The live windows, so that events can be routed to their procedures.
std::vector<Window*>& LiveWindows() {
  static std::vector<Window*> windows;
  return windows;
}

MessageBoxHandler& ReplacedMessageBox() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  // SDL takes the X11 class hint from this variable when video starts.
  setenv("SDL_VIDEO_X11_WMCLASS", options.className.c_str(), 1);
  if (!EnsureVideo()) return nullptr;
  // The attributes must be set before SDL_CreateWindow, which chooses the window's pixel format by
  // them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (options.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, options.width, options.height,
                                        flags);
  if (window == nullptr) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Window> created(new Window(window, options.procedure));
  // Comes before the creation messages, so that size events queued by the resizing are sent with
  // them.
  if (options.maximized) created->FillUsableArea();
  SendCreationMessages(*created);
  return created;
}

Window::Window(SDL_Window* window, WindowProcedure windowProcedure)
    : window_(window), id_(SDL_GetWindowID(window)), procedure_(windowProcedure) {
  LiveWindows().push_back(this);
}

// A window dropped without Destroy gets no WM_DESTROY. After Destroy, both steps find nothing left
// to do.
Window::~Window() {
  auto& windows = LiveWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Window::Destroy() {
  if (window_ == nullptr) return;
  // Sent while window_ is still set: the procedure can still use the window, and SendMessage
  // answers 0 for a destroyed one.
  SendMessage(this, WM_DESTROY, 0, 0);
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  auto& windows = LiveWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

Window* Window::FromId(std::uint32_t id) {
  for (Window* window : LiveWindows()) {
    if (window->id_ == id) return window;
  }
  return nullptr;
}

Window* Window::First() { return LiveWindows().empty() ? nullptr : LiveWindows().front(); }

// A window without a sizing border is not maximised by every window manager (and without one, a
// maximised window keeps its created size): then it is given the display's usable area directly.
void Window::FillUsableArea() {
  // Lets SDL take in what the window manager has already done, so that the size read below is
  // current.
  SDL_PumpEvents();
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  // With 1920 x 1040 usable, a window still at 1024 x 768 is moved and enlarged; one that already
  // covers the area is left alone.
  if (width >= usable.w && height >= usable.h) return;
  SDL_SetWindowPosition(window_, usable.x, usable.y);
  SDL_SetWindowSize(window_, usable.w, usable.h);
}

void Window::GetClientSize(int& width, int& height) const {
  if (window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
    width = 0;
    height = 0;
    return;
  }
  // Gives pixels, not window units: at a display scale of 2, a 1024 x 768 window can give 2048 x
  // 1536.
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void Window::SetIcon(int width, int height, const std::uint8_t* rgba) {
  if (window_ == nullptr) return;
  // The surface borrows rgba, whose rows are packed at width * 4 bytes, so 32 x 32 takes 4096
  // bytes. SDL keeps its own copy of the icon, so the surface can go at once.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

bool VideoDriverShowsWindows(std::string& driverName) {
  const char* driver = SDL_GetCurrentVideoDriver();
  driverName = driver != nullptr ? driver : "";
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
         std::strcmp(driver, "dummy") != 0;
}

void ShutdownWindowSystem() {
  // Destroyed windows whose objects still exist do not count, as Destroy took them off the list.
  if (LiveWindows().empty()) SDL_Quit();
}

namespace {

// Whether no box can be shown: the video driver in use shows no window, or, before one is in use,
// the session names no display.
bool NoDisplay() {
  std::string driver;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return !VideoDriverShowsWindows(driver);
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  return unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

}  // namespace

void ShowMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption,
                    MessageBoxIcon) {
  if (ReplacedMessageBox()) {
    ReplacedMessageBox()(owner, text, caption);
    return;
  }
  const std::string narrowText = ToUtf8(text);
  const std::string narrowCaption = ToUtf8(caption);
  if (NoDisplay()) {
    // No display: SDL would try its every way of showing a box in turn and fail each with words
    // of its own; the message is all the user needs.
    std::fprintf(stderr, "%s: %s\n", narrowCaption.c_str(), narrowText.c_str());
    return;
  }
  const MessageBoxSignals signals;
  SDL_Window* parent = owner != nullptr && !owner->IsDestroyed() ? owner->sdl() : nullptr;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, narrowCaption.c_str(), narrowText.c_str(),
                               parent) != 0 &&
      !signals.Signalled()) {
    // No box could be shown (no display, no fonts): the message still reaches the user.
    std::fprintf(stderr, "%s: %s (%s)\n", narrowCaption.c_str(), narrowText.c_str(),
                 SDL_GetError());
  }
}

// An empty handler tests false in ShowMessageBox, which brings SDL's box back.
void SetMessageBoxHandler(MessageBoxHandler handler) { ReplacedMessageBox() = std::move(handler); }
