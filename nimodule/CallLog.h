#pragma once
// Appends one line per call a client makes to the module (and per event the module raises,
// prefixed "event "), so tests can check what a program asked of the sensor. Without a path it
// records nothing.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace nimodule {

class CallLog {
 public:
  // Opens the file for appending, creating it; false with the reason when it cannot be opened or
  // is not a regular file (a FIFO would stall the module).
  bool Open(const std::string& path, std::string& reason);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& line);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::mutex mutex_;
};

// The log a module's settings name: none when path is empty (nothing is written), null with the
// message when the file cannot be opened.
std::unique_ptr<CallLog> OpenCallLog(const std::string& path, std::string& error);

}  // namespace nimodule
