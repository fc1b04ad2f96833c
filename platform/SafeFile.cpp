/*
 * Opens regular files without blocking and reads them under a limit, handing back each refusal as
 * a problem plus a reason that omits the path. ReadRegularFile opens through OpenRegularFile and
 * passes the descriptor on to ReadOpenedFile, which can also continue a file that is already
 * partly read. A descriptor that is not open marks a refused open. FileDescriptor owns the
 * descriptor, so the early returns after a successful open close it too.
 */
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// The source is left at -1, so only one of the two objects closes the descriptor.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

int FileDescriptor::Release() { return std::exchange(descriptor_, -1); }

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is no regular file";
}

// The file member stays at its default, not open, which is what ReadRegularFile tests.
OpenedFile Refused(FileProblem problem, std::string reason) {
  OpenedFile refused;
  refused.problem = problem;
  refused.reason = std::move(reason);
  return refused;
}

// Why the open failed, naming what is there when something is.
OpenedFile OpenFailure(const std::string& path, FileAccess access, int error) {
  // ENOTDIR means that a part of the path before the last is not a folder, as in a.txt/b with
  // a.txt a plain file; that counts as missing too.
  if (error == ENOENT || error == ENOTDIR) {
    return Refused(FileProblem::Missing, access == FileAccess::Read
                                             ? "does not exist"
                                             : "cannot be created: its folder does not exist");
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Refused(FileProblem::NotRegular, KindOf(info.st_mode) + ", not a file");
  }
  return Refused(FileProblem::Unreadable, std::string("cannot be opened: ") + std::strerror(error));
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path, FileAccess access) {
  struct stat named {};
  // A failed stat is not an error yet: Append may be about to create the file, and otherwise open
  // reports the cause.
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return Refused(FileProblem::NotRegular, KindOf(named.st_mode) + ", not a file");
  }
  const int flags = access == FileAccess::Read ? O_RDONLY : (O_WRONLY | O_APPEND | O_CREAT);
  const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (descriptor < 0) return OpenFailure(path, access, errno);
  OpenedFile opened;
  opened.file = FileDescriptor(descriptor);
  struct stat info {};
  // Checks the opened object itself, because the name may have come to mean something else since
  // the stat above.
  if (::fstat(descriptor, &info) != 0) {
    return Refused(FileProblem::Unreadable, std::string("cannot be examined: ") +
                                                std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return Refused(FileProblem::NotRegular, KindOf(info.st_mode) + ", not a file");
  // A regular file never waits; reads and writes block as usual from here on.
  const int status = ::fcntl(descriptor, F_GETFL);
  // Clears O_NONBLOCK alone; O_APPEND has to survive so that writes keep landing at the end.
  if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
    return Refused(FileProblem::Unreadable, std::string("cannot be set up: ") +
                                                std::strerror(errno));
  }
  return opened;
}

std::string ByteCountText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Only whole multiples are shortened: 2097152 gives "2 MiB", while 1572864 stays "1572864
  // bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

FileContents ReadRegularFile(const std::string& path, std::size_t limit) {
  OpenedFile opened = OpenRegularFile(path, FileAccess::Read);
  if (!opened.file.IsOpen()) {
    FileContents contents;
    contents.problem = opened.problem;
    contents.reason = std::move(opened.reason);
    return contents;
  }
  return ReadOpenedFile(opened.file, limit);
}

FileContents ReadOpenedFile(const FileDescriptor& file, std::size_t limit) {
  FileContents contents;
  const auto tooLarge = [&] {
    contents.bytes.clear();
    contents.problem = FileProblem::TooLarge;
    contents.reason = "is larger than " + ByteCountText(limit);
  };
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    // Counts only what lies past the current position: size 100 at 30 leaves 70. A failed seek
    // (-1) counts from 0, and a position beyond the end leaves 0.
    const off_t at = ::lseek(file.get(), 0, SEEK_CUR);
    expected = static_cast<std::size_t>(info.st_size - std::min<off_t>(std::max<off_t>(at, 0), info.st_size));
  }
  if (expected > limit) {
    tooLarge();
    return contents;
  }
  // Read up to one byte past the limit: a file that grew since fstat is still caught.
  contents.bytes.resize(expected + 1);
  std::size_t filled = 0;
  while (true) {
    // The spare byte lets an unchanged file reach its end without growing the buffer: 100 bytes
    // fill 100 of 101, and the next read returns 0.
    if (filled == contents.bytes.size()) {
      if (filled > limit) {
        tooLarge();
        return contents;
      }
      // Growth leaves room for at least one more byte, since a read of size 0 would look like the
      // end of the file. With limit 10000 and nothing expected, the sizes run 1, 4098, 10001.
      contents.bytes.resize(std::min(limit + 1, filled * 2 + 4096));
    }
    const ssize_t got = ::read(file.get(), contents.bytes.data() + filled, contents.bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      contents.bytes.clear();
      contents.problem = FileProblem::Unreadable;
      contents.reason = std::string("cannot be read: ") + std::strerror(errno);
      return contents;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) {
    tooLarge();
    return contents;
  }
  // Cuts off the unfilled tail; an empty file ends as empty bytes with no problem set.
  contents.bytes.resize(filled);
  return contents;
}
