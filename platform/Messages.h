#pragma once
// The window's messages on SDL's event queue: a window procedure per window, one pending event
// taken at a time and translated into the message the window procedure handles, sending,
// posting the quit message, and the default handling of what the procedure passes on.
#include <cstdint>

class Window;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

enum : std::uint32_t {
  WM_NULL = 0x0000,
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_CLOSE = 0x0010,
  WM_QUERYENDSESSION = 0x0011,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_ENDSESSION = 0x0016,
};

// WM_SIZE's wParam.
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

using WindowProcedure = LRESULT (*)(Window* window, std::uint32_t message, WPARAM wParam,
                                    LPARAM lParam);

struct Message {
  Window* window = nullptr;
  std::uint32_t message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Takes one pending message if there is one; never waits. Window events become WM_SIZE (size
// changes, minimise, restore) and WM_CLOSE (the window's close button); the end of the session
// (SDL_QUIT: SIGTERM, SIGINT, the desktop session's end) becomes WM_QUERYENDSESSION; a posted quit
// comes as WM_QUIT once nothing else is pending. Other events come as WM_NULL.
bool PeekMessage(Message& message);

// What window creation does on Windows, where the size messages of a window's creation reach its
// procedure before CreateWindow returns: the size messages already queued for window are sent to
// its procedure now, in order. Every other pending event stays queued.
void SendCreationMessages(Window& window);

// Hands a message to its window's procedure and returns the procedure's result. When the session
// end was agreed to (WM_QUERYENDSESSION answered nonzero), the session then ends: WM_ENDSESSION
// follows, whose default handling destroys the window.
LRESULT DispatchMessage(const Message& message);

// Calls the window's procedure at once; 0 for a destroyed window.
LRESULT SendMessage(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT for the loop.
void PostQuitMessage(int exitCode);

// What the system does with a message the procedure passes on: WM_CLOSE and WM_ENDSESSION destroy
// the window (which sends WM_DESTROY first), WM_QUERYENDSESSION agrees (1), anything else 0.
LRESULT DefWindowProc(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam);
