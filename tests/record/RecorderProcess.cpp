/*
 * Forks the recorder with its standard error on a pipe, splits what arrives into lines, and reaps
 * the child. NextLine does the only reading; Finish drains through it before waiting, and
 * RunRecorder wraps the whole sequence.
 */
#include "tests/record/RecorderProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

RecorderProcess::RecorderProcess(const std::vector<std::string>& arguments) {
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("no pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("no fork");
  if (pid_ == 0) {
    ::dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[0]);
    ::close(pipe[1]);
    std::vector<char*> argv;
    std::string tool = SORVELIN_RECORD_TOOL;
    argv.push_back(tool.data());
    // The copies must all exist before their pointers are taken, since growing the vector could
    // move short strings.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  // With the parent's write end closed, read reports the end once the child's side closes.
  errors_ = pipe[0];
}

RecorderProcess::~RecorderProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (errors_ >= 0) ::close(errors_);
}

bool RecorderProcess::NextLine(std::string& line) {
  while (true) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      lines_.push_back(line);
      return true;
    }
    char buffer[4096];
    const ssize_t count = ::read(errors_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // An unterminated last line still counts: "a\nb" gives "a", "b", then false.
      if (pending_.empty()) return false;
      line = pending_;
      pending_.clear();
      lines_.push_back(line);
      return true;
    }
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

void RecorderProcess::Signal(int signal) const { ::kill(pid_, signal); }

int RecorderProcess::Finish() {
  std::string line;
  // Emptying the pipe first keeps a child blocked on a full pipe from never exiting.
  while (NextLine(line)) {
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Stops the destructor signalling a reaped pid.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunRecorder(const std::vector<std::string>& arguments, std::vector<std::string>& lines) {
  RecorderProcess recorder(arguments);
  const int status = recorder.Finish();
  lines = recorder.Lines();
  return status;
}
