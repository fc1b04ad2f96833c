#include "platform/MessageBoxSignals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// The box's process, noted in memory both processes share.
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
  // The parent may have died before the death signal was requested, in which case that signal
  // would not come.
  if (::getppid() != boxParent) ::_exit(0);
  // The child stores its id and then reads the flag, while the handler sets the flag and then
  // reads the id. Whichever comes first, one side sees the other and the box ends.
  sharedBoxChild->child.store(::getpid());
  if (sharedBoxChild->signalled.load() != 0) ::_exit(0);
}

void EndTheBox(int) {
  const int earlier = sharedBoxChild->signalled.exchange(1);
  const pid_t child = sharedBoxChild->child.load();
  if (child > 0) {
    ::kill(child, SIGKILL);  // the wait returns, and the program goes on to its end
  } else if (earlier != 0) {
    // Asked twice with no box process: a box shown in this process, which nothing else closes.
    ::_exit(0);
  }
  // Otherwise the box's process is not forked yet: it ends as soon as it is, or no box comes,
  // and the program goes on to its end either way.
}

}  // namespace

struct MessageBoxSignals::Previous {
  struct sigaction term {};
  struct sigaction interrupt {};
};

MessageBoxSignals::MessageBoxSignals() {
  if (sharedBoxChild == nullptr) {
    void* page = ::mmap(nullptr, sizeof(BoxChild), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Without the page no handler is installed, and previous_ stays null, so the destructor has
    // nothing to restore.
    if (page == MAP_FAILED) return;
    sharedBoxChild = new (page) BoxChild();
    ::pthread_atfork(nullptr, nullptr, TieForkedChildToTheProgram);
  }
  sharedBoxChild->child.store(0);
  sharedBoxChild->signalled.store(0);
  boxParent = ::getpid();
  boxShowing.store(true);
  previous_ = std::make_unique<Previous>();
  struct sigaction action {};
  action.sa_handler = EndTheBox;
  sigemptyset(&action.sa_mask);
  active_ = ::sigaction(SIGTERM, &action, &previous_->term) == 0 &&
            ::sigaction(SIGINT, &action, &previous_->interrupt) == 0;
}

MessageBoxSignals::~MessageBoxSignals() {
  boxShowing.store(false);
  if (previous_ != nullptr) {
    ::sigaction(SIGTERM, &previous_->term, nullptr);
    ::sigaction(SIGINT, &previous_->interrupt, nullptr);
  }
  if (active_ && Signalled()) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

bool MessageBoxSignals::Signalled() const {
  return sharedBoxChild != nullptr && sharedBoxChild->signalled.load() != 0;
}
