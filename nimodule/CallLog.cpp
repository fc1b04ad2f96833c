/*
 * Keeps an optional text log: one that was never opened drops its lines, so callers can write
 * without checking.
 */
#include "nimodule/CallLog.h"

#include <stdio.h>

#include "platform/SafeFile.h"

namespace nimodule {

bool CallLog::Open(const std::string& path, std::string& reason) {
  OpenedFile opened = OpenRegularFile(path, FileAccess::Append);
  if (!opened.file.IsOpen()) {
    reason = opened.reason;
    return false;
  }
  // fdopen takes over the descriptor only on success; after a failure opened.file still owns it.
  file_.reset(::fdopen(opened.file.get(), "a"));
  if (!file_) {
    reason = "cannot be written";
    return false;
  }
  opened.file.Release();  // the stream closes it
  return true;
}

std::unique_ptr<CallLog> OpenCallLog(const std::string& path, std::string& error) {
  auto log = std::make_unique<CallLog>();
  std::string reason;
  if (!path.empty() && !log->Open(path, reason)) {
    error = path + ": the log file " + reason;
    return nullptr;
  }
  return log;
}

void CallLog::Write(const std::string& line) {
  // Tested outside the lock, so Open must finish before other threads write.
  if (!file_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), file_.get());
  std::fputc('\n', file_.get());
  // Flushed per line, so a crash of the process loses no finished line.
  std::fflush(file_.get());
}

}  // namespace nimodule
