/*
 * Reads regular files through POSIX calls, taking UTF-16 paths that are first turned into UTF-8.
 * ReadOnlyFile keeps a descriptor whose position moves on between reads, and -1 marks a file that
 * did not open. ReadWholeFile leaves opening and the size limit to ReadRegularFile and reduces its
 * outcome to three results.
 */
#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/SafeFile.h"
#include "platform/Text.h"

ReadOnlyFile::ReadOnlyFile(std::u16string_view path) {
  std::string narrow;
  if (!NarrowToUtf8(path, narrow)) return;
  // A folder, FIFO or device is no model file: it behaves as a file that could not be opened.
  descriptor_ = OpenRegularFile(narrow, FileAccess::Read).file.Release();
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t ReadOnlyFile::Read(void* destination, std::size_t size) {
  if (descriptor_ < 0) return 0;
  auto* bytes = static_cast<unsigned char*>(destination);
  std::size_t delivered = 0;
  while (delivered < size) {
    const ssize_t got = ::read(descriptor_, bytes + delivered, size - delivered);
    // A signal can interrupt the read before a byte arrives, so that case is tried again; end of
    // file and other errors stop the loop and keep what was delivered.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    delivered += static_cast<std::size_t>(got);
  }
  return delivered;
}

std::size_t ReadOnlyFile::BytesLeft() const {
  if (descriptor_ < 0) return 0;
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return 0;
  const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
  // With the position past the end, as after the file shrank, the difference would be negative and
  // turn into a huge unsigned count.
  if (position < 0 || position > info.st_size) return 0;
  return static_cast<std::size_t>(info.st_size - position);
}

WholeFileRead ReadWholeFile(std::u16string_view path, std::size_t limit, std::string& contents) {
  contents.clear();
  std::string narrow;
  if (!NarrowToUtf8(path, narrow)) return WholeFileRead::Refused;
  FileContents file = ReadRegularFile(narrow, limit);
  switch (file.problem) {
    case FileProblem::None:
      contents = std::move(file.bytes);
      return WholeFileRead::Read;
    case FileProblem::Missing:
      return WholeFileRead::Missing;
    default:
      return WholeFileRead::Refused;
  }
}
