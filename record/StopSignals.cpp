#include "record/StopSignals.h"

#include <pthread.h>

#include <ctime>

namespace record {

StopSignals::StopSignals() {
  sigemptyset(&stopping_);
  sigaddset(&stopping_, SIGINT);
  sigaddset(&stopping_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping_, &previous_);
}

StopSignals::~StopSignals() {
  // Taken first, so that unblocking does not deliver one that came too late to count.
  while (Requested()) {
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::Requested() {
  const timespec now{0, 0};
  return sigtimedwait(&stopping_, nullptr, &now) > 0;
}

}  // namespace record
