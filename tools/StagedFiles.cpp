/*
 * Writes a batch of files in two phases. Stage puts a file's bytes under a temporary name and
 * records the pair in staged_, then Commit renames the pairs in the order they were staged. A pair
 * leaves staged_ once its rename has succeeded, so the destructor deletes whatever is still
 * listed. A failed Stage leaves its pair listed as well, so a caller must not go on to Commit
 * after it. WriteWholeFile runs both steps for a single file.
 */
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

}  // namespace

StagedFiles::~StagedFiles() {
  std::error_code ignored;
  for (const Staged& file : staged_) fs::remove(file.temporary, ignored);
}

bool StagedFiles::Stage(const fs::path& target, std::span<const std::uint8_t> bytes,
                        std::string& error) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: GCC 12's optimiser misreads "." + string&& as an overlapping copy.
  std::string hidden = ".";
  // Target out/a.bin gives out/.a.bin.XXXXXX. Staying in the target's folder lets the rename
  // replace the target without crossing file systems.
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = Failure(target, errno);
    return false;
  }
  // Listed before any byte is written, so the destructor finds the file even when a later step
  // fails. By now mkostemp has put the real name into pattern.
  staged_.push_back({target, pattern});
  const bool written = ::fchmod(descriptor, NewFileMode()) == 0 && WriteAll(descriptor, bytes) &&
                       ::fsync(descriptor) == 0;
  // Saved because close may overwrite errno.
  const int writeError = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed) {
    error = Failure(target, written ? errno : writeError);
    return false;
  }
  return true;
}

bool StagedFiles::Commit(std::string& error) {
  // A folder in a target's place would fail its rename after others were renamed.
  for (const Staged& file : staged_) {
    std::error_code ignored;
    if (fs::is_directory(file.target, ignored)) {
      error = "cannot write " + file.target.string() + ": it is a folder";
      return false;
    }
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
