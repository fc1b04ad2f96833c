#pragma once
// What OpenNI's modules say while a step of the check runs. A module of ours refuses with a line
// "<module>: <reason>" on standard error and hands OpenNI only a generic status; the check takes
// those lines in, so that the reason stands on the fault it belongs to and is not printed
// loose above the report.
#include <string>
#include <vector>

// Takes in everything written to standard error (file descriptor 2) from construction until
// Finish(), or destruction, which puts standard error back as it was. When standard error
// cannot be redirected, it is left alone and nothing is taken in.
class ModuleMessages {
 public:
  ModuleMessages();
  ~ModuleMessages();
  ModuleMessages(const ModuleMessages&) = delete;
  ModuleMessages& operator=(const ModuleMessages&) = delete;

  // Ends the capture; the distinct non-empty lines written, in order. Later calls give none.
  std::vector<std::string> Finish();

 private:
  int capture_ = -1;  // where standard error goes meanwhile
  int saved_ = -1;    // standard error as it was
};

// The lines joined with "; ", for a report line.
std::string JoinedMessages(const std::vector<std::string>& lines);
