#include "nimodule/CallLog.h"

namespace nimodule {

bool CallLog::Open(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "a"));
  return file_ != nullptr;
}

void CallLog::Write(const std::string& line) {
  if (!file_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), file_.get());
  std::fputc('\n', file_.get());
  std::fflush(file_.get());
}

}  // namespace nimodule
