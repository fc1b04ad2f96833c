/*
 * Captures standard error by pointing file descriptor 2 at an in-memory file, which also takes in
 * what libraries in the process write there. The constructor starts the capture; Finish() or the
 * destructor restores the old descriptor, and Finish() returns the text as distinct lines.
 */
#include "tools/check/ModuleMessages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

// More than any module says while it is opened; the rest is dropped.
constexpr std::size_t kLargestCapture = 64 * 1024;

void FlushStandardError() {
  std::cerr.flush();
  std::fflush(stderr);
}

}  // namespace

ModuleMessages::ModuleMessages() {
  FlushStandardError();
  capture_ = memfd_create("sorvelin-check-messages", MFD_CLOEXEC);
  if (capture_ < 0) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(capture_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    close(capture_);
    capture_ = saved_ = -1;
  }
}

ModuleMessages::~ModuleMessages() { Finish(); }

std::vector<std::string> ModuleMessages::Finish() {
  if (capture_ < 0) return {};
  // Buffered text has to reach the capture before descriptor 2 is switched back, or it would come
  // out on the real standard error.
  FlushStandardError();
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::string text(kLargestCapture, '\0');
  // Reads from offset 0; a plain read would start where the writes left the file offset.
  const ssize_t got = pread(capture_, text.data(), text.size(), 0);
  close(capture_);
  capture_ = saved_ = -1;
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);

  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || std::find(lines.begin(), lines.end(), line) != lines.end()) continue;
    lines.push_back(line);
  }
  return lines;
}

std::string JoinedMessages(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "; ") + line;
  return joined;
}
