#pragma once
// The one window, its events and message boxes, on SDL2. Windows are OpenGL-capable: they are
// created for a 3.3 core context with a 16-bit depth buffer, which the graphics device then makes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Messages.h"

struct SDL_Window;

struct WindowOptions {
  std::string title = "Sorvelin!";
  std::string className = "_SORVELIN_";  // the X11 class hint
  int width = 1024;                       // outer size when restored
  int height = 768;
  bool maximized = true;
  bool resizable = false;  // no sizing border
  bool visible = true;
  WindowProcedure procedure = nullptr;  // receives the window's messages; may be none
};

class Window {
 public:
  // Starts SDL's video subsystem when needed. None when the window cannot be made (the reason is
  // written to standard error). The size messages of the window's creation have been sent to its
  // procedure when this returns.
  static std::unique_ptr<Window> Create(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  std::uint32_t id() const { return id_; }
  WindowProcedure procedure() const { return procedure_; }

  // Sends WM_DESTROY, then closes the window on screen. The object stays until its owner drops
  // it; a destroyed window receives no more messages.
  void Destroy();
  bool IsDestroyed() const { return window_ == nullptr; }

  // The live window with this SDL id, or the first live window; none when there is none.
  static Window* FromId(std::uint32_t id);
  static Window* First();

  // Size of the drawing area in pixels (the client area; 0 x 0 while minimised).
  void GetClientSize(int& width, int& height) const;

  void SetIcon(int width, int height, const std::uint8_t* rgba);

 private:
  Window(SDL_Window* window, WindowProcedure windowProcedure);
  void FillUsableArea();

  SDL_Window* window_;
  std::uint32_t id_;
  WindowProcedure procedure_;
};

// Whether the video driver in use puts windows on a screen; SDL falls back to drivers that draw
// offscreen when there is no display. driverName is the driver's own name.
bool VideoDriverShowsWindows(std::string& driverName);

// Stops the window system once every window is gone.
void ShutdownWindowSystem();

// A modal message box with one OK button owned by the window (which may be none); returns when the
// user has closed it, or when SIGTERM or SIGINT arrives, which then ends the session as it would
// without the box. The box never outlives the program. Tests replace the box so that nothing
// blocks.
enum MessageBoxIcon { MessageBoxWarning };
void ShowMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption,
                    MessageBoxIcon icon);

using MessageBoxHandler =
    std::function<void(Window* owner, std::u16string_view text, std::u16string_view caption)>;
// Replaces the platform's box until reset with an empty handler.
void SetMessageBoxHandler(MessageBoxHandler handler);
