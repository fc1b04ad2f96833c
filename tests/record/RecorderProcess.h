#pragma once
// sorvelin-record run as a user runs it: a child process whose standard error is read line by
// line, which can be signalled while it runs.
#include <sys/types.h>

#include <string>
#include <vector>

class RecorderProcess {
 public:
  explicit RecorderProcess(const std::vector<std::string>& arguments);
  ~RecorderProcess();  // a recorder still running is killed
  RecorderProcess(const RecorderProcess&) = delete;
  RecorderProcess& operator=(const RecorderProcess&) = delete;

  // The next line it writes on standard error; false at its end.
  bool NextLine(std::string& line);
  void Signal(int signal) const;
  // Reads what is left and waits for the end: the exit status, -1 when it did not exit.
  int Finish();

  // Every line written so far.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  pid_t pid_ = -1;
  int errors_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};

// Runs it to the end: the exit status and its lines.
int RunRecorder(const std::vector<std::string>& arguments, std::vector<std::string>& lines);
