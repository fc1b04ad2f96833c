/*
 * Starts the peer with a pipe on its standard input and another on its output, then wraps our two
 * ends in stdio streams for WriteLine() and ReadLine(). Where starting fails, both streams stay
 * null.
 */
#include "bench/PeerProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

PeerProcess::PeerProcess(const std::vector<std::string>& command) {
  int toPeer[2], fromPeer[2];
  if (command.empty() || pipe(toPeer) != 0) return;
  if (pipe(fromPeer) != 0) {
    close(toPeer[0]);
    close(toPeer[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
  // The child must not keep the writing end of its own input, or it would never see that input end
  // and the destructor would wait forever.
  for (const int end : {toPeer[0], toPeer[1], fromPeer[0], fromPeer[1]}) {
    posix_spawn_file_actions_addclose(&actions, end);
  }
  std::vector<std::string> copies = command;
  std::vector<char*> arguments;
  for (std::string& argument : copies) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the peer's writing end closed, ReadLine() meets the end when the peer exits.
  close(toPeer[0]);
  close(fromPeer[1]);
  if (spawned != 0) {
    close(toPeer[1]);
    close(fromPeer[0]);
    return;
  }
  child_ = child;
  input_ = fdopen(toPeer[1], "w");
  output_ = fdopen(fromPeer[0], "r");
}

PeerProcess::~PeerProcess() {
  if (input_) std::fclose(input_);
  if (output_) std::fclose(output_);
  if (child_ > 0) {
    int status = 0;
    waitpid(child_, &status, 0);
  }
}

bool PeerProcess::WriteLine(const std::string& line) {
  if (!input_) return false;
  // Without the flush the line could sit in our buffer while both sides wait.
  return std::fputs((line + "\n").c_str(), input_) >= 0 && std::fflush(input_) == 0;
}

bool PeerProcess::ReadLine(std::string& line) {
  line.clear();
  if (!output_) return false;
  for (int c = std::fgetc(output_); c != EOF; c = std::fgetc(output_)) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // A last line without a newline still counts.
  return !line.empty();
}

}  // namespace bench
