#include "platform/Window.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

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

// SDL shows its X11 box in a forked child and waits for it, retrying the wait when a signal
// arrives. So that SIGTERM and SIGINT still end the program while a box is up, and the box never
// outlives the program, the child is noted (in memory both processes share) and tied to the
// program's life, and those signals end it.
struct BoxChild {
  std::atomic<pid_t> child{0};
  std::atomic<int> signalled{0};
};

BoxChild* sharedBoxChild = nullptr;
std::atomic<bool> boxShowing{false};
pid_t boxParent = 0;

void TieForkedChildToTheProgram() {
  if (!boxShowing.load() || sharedBoxChild == nullptr) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != boxParent) ::_exit(0);
  sharedBoxChild->child.store(::getpid());
  if (sharedBoxChild->signalled.load() != 0) ::_exit(0);
}

void EndTheBox(int) {
  sharedBoxChild->signalled.store(1);
  const pid_t child = sharedBoxChild->child.load();
  if (child > 0) {
    ::kill(child, SIGKILL);  // the wait returns, and the program goes on to its end
  } else {
    ::_exit(0);  // a box shown in this process: nothing else would close it
  }
}

// While alive, SIGTERM and SIGINT close the box; afterwards SDL's own handlers are back.
class BoxSignals {
 public:
  BoxSignals() {
    if (sharedBoxChild == nullptr) {
      void* page = ::mmap(nullptr, sizeof(BoxChild), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
      if (page == MAP_FAILED) return;
      sharedBoxChild = new (page) BoxChild();
      ::pthread_atfork(nullptr, nullptr, TieForkedChildToTheProgram);
    }
    sharedBoxChild->child.store(0);
    sharedBoxChild->signalled.store(0);
    boxParent = ::getpid();
    boxShowing.store(true);
    struct sigaction action {};
    action.sa_handler = EndTheBox;
    sigemptyset(&action.sa_mask);
    active_ = ::sigaction(SIGTERM, &action, &previousTerm_) == 0 &&
              ::sigaction(SIGINT, &action, &previousInt_) == 0;
  }
  ~BoxSignals() {
    boxShowing.store(false);
    if (!active_) return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    if (Signalled()) {
      // The session end the signal asked for, as it would have come without the box.
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
  BoxSignals(const BoxSignals&) = delete;
  BoxSignals& operator=(const BoxSignals&) = delete;

  bool Signalled() const { return sharedBoxChild != nullptr && sharedBoxChild->signalled.load() != 0; }

 private:
  bool active_ = false;
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
};

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  // SDL takes the X11 class hint from this variable when video starts.
  setenv("SDL_VIDEO_X11_WMCLASS", options.className.c_str(), 1);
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
  std::unique_ptr<Window> created(new Window(window, options.procedure));
  if (options.maximized) created->FillUsableArea();
  SendCreationMessages(*created);
  return created;
}

Window::Window(SDL_Window* window, WindowProcedure windowProcedure)
    : window_(window), id_(SDL_GetWindowID(window)), procedure_(windowProcedure) {
  LiveWindows().push_back(this);
}

Window::~Window() {
  auto& windows = LiveWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Window::Destroy() {
  if (window_ == nullptr) return;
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
  SDL_PumpEvents();
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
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
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void Window::SetIcon(int width, int height, const std::uint8_t* rgba) {
  if (window_ == nullptr) return;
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
  if (LiveWindows().empty()) SDL_Quit();
}

void ShowMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption,
                    MessageBoxIcon) {
  if (ReplacedMessageBox()) {
    ReplacedMessageBox()(owner, text, caption);
    return;
  }
  const std::string narrowText = ToUtf8(text);
  const std::string narrowCaption = ToUtf8(caption);
  const BoxSignals signals;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, narrowCaption.c_str(), narrowText.c_str(),
                               owner != nullptr && !owner->IsDestroyed() ? owner->sdl() : nullptr) != 0 &&
      !signals.Signalled()) {
    // No box could be shown (no display, no fonts): the message still reaches the user.
    std::fprintf(stderr, "%s: %s (%s)\n", narrowCaption.c_str(), narrowText.c_str(),
                 SDL_GetError());
  }
}

void SetMessageBoxHandler(MessageBoxHandler handler) { ReplacedMessageBox() = std::move(handler); }
