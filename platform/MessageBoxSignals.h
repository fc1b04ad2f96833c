#pragma once
// SDL shows its X11 message box in a forked child and waits for it, retrying the wait when a
// signal arrives: SIGTERM and SIGINT would go unheard while a box is up, and a killed program
// would leave its box on screen. While one of these lives, a forked child is tied to the
// program's life (it dies with it), and SIGTERM or SIGINT closes the box, after which the session
// end they ask for follows as it would without the box. A signal that comes before the box's
// process is forked ends that process as soon as it starts; a second one with no box process
// (a box SDL shows in this process) ends the program at once.
#include <memory>

class MessageBoxSignals {
 public:
  MessageBoxSignals();
  ~MessageBoxSignals();
  MessageBoxSignals(const MessageBoxSignals&) = delete;
  MessageBoxSignals& operator=(const MessageBoxSignals&) = delete;

  // Whether a signal closed the box.
  bool Signalled() const;

 private:
  struct Previous;  // the handlers to put back
  std::unique_ptr<Previous> previous_;
  bool active_ = false;
};
