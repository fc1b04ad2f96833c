#pragma once
// SIGINT and SIGTERM as requests to stop, asked for between frames: while one of these lives both
// are blocked in the thread that made it (and in every thread it starts afterwards, such as
// OpenNI's), so they wait, pending, until Requested() takes them.
#include <csignal>

namespace record {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // unblocks them again
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether a stop was asked for since the last call; never waits.
  bool Requested();

 private:
  sigset_t stopping_;
  sigset_t previous_;
};

}  // namespace record
