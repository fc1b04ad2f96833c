/*
 * Runs a Windows-style message loop on SDL's event queue. PeekMessage takes one event and
 * translates it, and DispatchMessage hands it through SendMessage to the window's procedure, or to
 * DefWindowProc where there is none. An SDL quit arrives as a question to the first window,
 * WM_QUERYENDSESSION, while PostQuitMessage leaves a note that becomes WM_QUIT once SDL has no
 * event left.
 */
#include "platform/Messages.h"

#include <SDL.h>

#include <vector>

#include "platform/Window.h"

namespace {

// The thread's posted quit, delivered once nothing else is pending.
struct PostedQuit {
  // Kept apart from the exit code because 0 is a valid code.
  bool posted = false;
  int exitCode = 0;
};

PostedQuit& Quit() {
  static PostedQuit quit;
  return quit;
}

bool IsSizeEvent(std::uint8_t windowEvent) {
  return windowEvent == SDL_WINDOWEVENT_SIZE_CHANGED || windowEvent == SDL_WINDOWEVENT_MINIMIZED ||
         windowEvent == SDL_WINDOWEVENT_RESTORED;
}

WPARAM SizeKind(std::uint8_t windowEvent, Window* window) {
  if (windowEvent == SDL_WINDOWEVENT_MINIMIZED) return SIZE_MINIMIZED;
  if (window != nullptr && !window->IsDestroyed() &&
      (SDL_GetWindowFlags(window->sdl()) & SDL_WINDOW_MAXIMIZED) != 0) {
    return SIZE_MAXIMIZED;
  }
  return SIZE_RESTORED;
}

LPARAM ClientSizeParameter(Window* window) {
  int width = 0;
  int height = 0;
  if (window != nullptr) window->GetClientSize(width, height);
  // Width goes in the low 16 bits and height in the high 16: 1280 by 720 gives 0x02D00500. The
  // size is the one at the time of translation, not the one stored in the event.
  return static_cast<LPARAM>((static_cast<std::uint32_t>(height & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(width & 0xFFFF));
}

Message Translate(const SDL_Event& event) {
  // An event with no counterpart here returns this message as constructed, and PeekMessage still
  // reports it as taken, so the caller's loop keeps draining the queue.
  Message message;
  if (event.type == SDL_QUIT) {
    message.window = Window::First();
    message.message = WM_QUERYENDSESSION;
    return message;
  }
  if (event.type != SDL_WINDOWEVENT) return message;
  message.window = Window::FromId(event.window.windowID);
  if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
    message.message = WM_CLOSE;
  } else if (IsSizeEvent(event.window.event)) {
    message.message = WM_SIZE;
    message.wParam = SizeKind(event.window.event, message.window);
    message.lParam = ClientSizeParameter(message.window);
  }
  return message;
}

// Takes the queued size events of one window out of the queue.
struct SizeEventCollector {
  std::uint32_t windowId;
  std::vector<SDL_Event> taken;

  static int Keep(void* collector, SDL_Event* event) {
    auto& self = *static_cast<SizeEventCollector*>(collector);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != self.windowId ||
        !IsSizeEvent(event->window.event)) {
      // For SDL_FilterEvents, 1 leaves the event in the queue and 0 removes it, so other windows'
      // events and other kinds stay in place.
      return 1;
    }
    self.taken.push_back(*event);
    return 0;
  }
};

}  // namespace

void SendCreationMessages(Window& window) {
  if (window.IsDestroyed()) return;
  // Brings events still waiting at the window system into the queue, so the filter below can find
  // them.
  SDL_PumpEvents();
  SizeEventCollector collector{window.id(), {}};
  SDL_FilterEvents(&SizeEventCollector::Keep, &collector);
  // Sent after the filter has finished, so that a window procedure does not run while SDL is
  // walking its queue.
  for (const SDL_Event& event : collector.taken) {
    const Message message = Translate(event);
    SendMessage(message.window, message.message, message.wParam, message.lParam);
  }
}

bool PeekMessage(Message& message) {
  SDL_Event event;
  // A posted quit is still delivered when SDL's video part is not running, as the check skips just
  // the polling.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_PollEvent(&event) != 0) {
    message = Translate(event);
    return true;
  }
  if (Quit().posted) {
    // Cleared on delivery, so one post yields one WM_QUIT.
    Quit().posted = false;
    message = Message{nullptr, WM_QUIT, static_cast<WPARAM>(Quit().exitCode), 0};
    return true;
  }
  return false;
}

LRESULT DispatchMessage(const Message& message) {
  const LRESULT result = SendMessage(message.window, message.message, message.wParam,
                                     message.lParam);
  // Nothing here cancels the end of a session: once agreed to, the session ends.
  if (message.message == WM_QUERYENDSESSION && result != 0) {
    SendMessage(message.window, WM_ENDSESSION, 1, 0);
  }
  return result;
}

LRESULT SendMessage(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  // A missing window answers 0, which DispatchMessage takes as not agreeing to the session's end,
  // so no WM_ENDSESSION follows.
  if (window == nullptr || window->IsDestroyed()) return 0;
  if (window->procedure() == nullptr) return DefWindowProc(window, message, wParam, lParam);
  return window->procedure()(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Quit().posted = true;
  Quit().exitCode = exitCode;
}

LRESULT DefWindowProc(Window* window, std::uint32_t message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
    case WM_ENDSESSION:
      if (window != nullptr) window->Destroy();
      return 0;
    case WM_QUERYENDSESSION:
      // Agrees by default; DispatchMessage then sends WM_ENDSESSION, which destroys the window
      // above.
      return 1;
    default:
      return 0;
  }
}
