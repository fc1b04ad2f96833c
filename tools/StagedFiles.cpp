#include "tools/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The mode a newly created file gets: what the user's umask leaves of rw-rw-rw-.
mode_t NewFileMode() {
  // The mask can be read only by setting it, so it is set to 0 and put straight back. A mask of
  // 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    // A write that takes nothing sets no errno, so one is supplied for the message; trying again
    // could loop forever.
    if (count == 0) {
      errno = ENOSPC;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

std::string Failure(const fs::path& target, int error) {
  return "cannot write " + target.string() + ": " + std::strerror(error);
}

// What stands in a target's place when it is not a regular file, or none.
const char* NotAFile(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISLNK(mode)) return "it is a symbolic link, which is not followed";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISFIFO(mode)) return "it is a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// Only a regular file, or nothing, may be replaced: a rename would put a file in the place of a
// device, a FIFO or a socket, and in the place of a symbolic link rather than where it points.
// The name itself is looked at, never what a link leads to.
bool MayReplace(const fs::path& target, std::string& error) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    error = Failure(target, errno);
    return false;
  }
  if (const char* what = NotAFile(status.st_mode)) {
    error = "cannot write " + target.string() + ": " + what;
    return false;
  }
  return true;
}

}  // namespace

StagedFiles::~StagedFiles() {
  std::error_code ignored;
  for (const Staged& file : staged_) fs::remove(file.temporary, ignored);
}

bool StagedFiles::Stage(const fs::path& target, std::span<const std::uint8_t> bytes,
                        std::string& error) {
  if (!MayReplace(target, error)) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: GCC 12's optimiser misreads "." + string&& as an overlapping copy.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = Failure(target, errno);
    return false;
  }
  staged_.push_back({target, pattern});
  const bool written = ::fchmod(descriptor, NewFileMode()) == 0 && WriteAll(descriptor, bytes) &&
                       ::fsync(descriptor) == 0;
  const int writeError = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed) {
    error = Failure(target, written ? errno : writeError);
    return false;
  }
  return true;
}

bool StagedFiles::Commit(std::string& error) {
  // Looked at again, all before the first rename: what took a target's place since it was staged
  // is left alone, and no target is refused after others were replaced.
  for (const Staged& file : staged_) {
    if (!MayReplace(file.target, error)) return false;
  }
  while (!staged_.empty()) {
    const Staged& file = staged_.front();
    std::error_code renamed;
    fs::rename(file.temporary, file.target, renamed);
    if (renamed) {
      error = "cannot write " + file.target.string() + ": " + renamed.message();
      return false;
    }
    staged_.erase(staged_.begin());
  }
  return true;
}

bool WriteWholeFile(const fs::path& target, std::span<const std::uint8_t> bytes,
                    std::string& error) {
  StagedFiles file;
  return file.Stage(target, bytes, error) && file.Commit(error);
}
