/*
 * Gives a fuzz target one folder per process, made on first use, and stops the process when a file
 * or a promise fails.
 */
#include "fuzz/FuzzScratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace {

std::filesystem::path MakeFolder() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/sorvelin-fuzz-XXXXXX";
    // mkdtemp replaces the X letters in place, so pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  std::perror("no scratch folder for the fuzz target");
  std::abort();
}

}  // namespace

FuzzScratch::FuzzScratch() : path_(MakeFolder()) {}

FuzzScratch::~FuzzScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FuzzScratch::Write(const std::string& name, const std::uint8_t* data,
                                           std::size_t size) const {
  const std::filesystem::path file = path_ / name;
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = descriptor >= 0;
  std::size_t done = 0;
  // A write may take only part of the bytes, so it goes on from done. Empty input skips the loop
  // and leaves an empty file.
  while (written && done < size) {
    const ssize_t count = ::write(descriptor, data + done, size - done);
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  if (descriptor >= 0 && ::close(descriptor) != 0) written = false;
  if (!written) {
    std::perror(file.c_str());
    std::abort();
  }
  return file;
}

const FuzzScratch& SharedScratch() {
  // Removed at normal exit; an abort skips the destructor and leaves the folder.
  static const FuzzScratch folder;
  return folder;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}
