#pragma once
// A benchmark peer in a process of its own, spoken to line by line over its standard input and
// output (its errors go to ours). Ending the object closes its input and waits for it.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class PeerProcess {
 public:
  // Starts program (found on PATH) with the arguments; Running() tells whether it started.
  explicit PeerProcess(const std::vector<std::string>& command);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Running() const { return child_ > 0; }

  // Sends one line; false when the peer is gone.
  bool WriteLine(const std::string& line);

  // The next line the peer writes, without its newline; false at its end.
  bool ReadLine(std::string& line);

 private:
  pid_t child_ = -1;
  FILE* input_ = nullptr;   // the peer's standard input
  FILE* output_ = nullptr;  // its standard output
};

}  // namespace bench
