#include "platform/Window.h"

#include <SDL.h>

#include <cstdio>
#include <utility>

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

MessageBoxHandler& ReplacedMessageBox() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  // The class hint must be in place before the window exists.
  SDL_SetHint(SDL_HINT_VIDEO_X11_WMCLASS, options.className.c_str());
  if (!EnsureVideo()) return nullptr;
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
  return std::unique_ptr<Window>(new Window(window));
}

Window::~Window() { SDL_DestroyWindow(window_); }

std::uint32_t Window::id() const { return SDL_GetWindowID(window_); }

void Window::GetClientSize(int& width, int& height) const {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
    width = 0;
    height = 0;
    return;
  }
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void Window::SetIcon(int width, int height, const std::uint8_t* rgba) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void ShowMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption,
                    MessageBoxIcon) {
  if (ReplacedMessageBox()) {
    ReplacedMessageBox()(owner, text, caption);
    return;
  }
  const std::string narrowText = ToUtf8(text);
  const std::string narrowCaption = ToUtf8(caption);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, narrowCaption.c_str(), narrowText.c_str(),
                               owner != nullptr ? owner->sdl() : nullptr) != 0) {
    std::fprintf(stderr, "%s: %s\n", narrowCaption.c_str(), narrowText.c_str());
  }
}

void SetMessageBoxHandler(MessageBoxHandler handler) { ReplacedMessageBox() = std::move(handler); }
