#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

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
  if (position < 0 || position > info.st_size) return 0;
  return static_cast<std::size_t>(info.st_size - position);
}

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// The size a regular file reports, when it is within limit.
bool RegularFileSize(int descriptor, std::size_t limit, std::size_t& size) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > limit) {
    return false;
  }
  size = static_cast<std::size_t>(info.st_size);
  return true;
}

}  // namespace

WholeFileRead ReadWholeFile(std::u16string_view path, std::size_t limit, std::string& contents) {
  contents.clear();
  std::string narrow;
  if (!NarrowToUtf8(path, narrow)) return WholeFileRead::Refused;
  const Descriptor file(::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? WholeFileRead::Missing : WholeFileRead::Refused;
  }
  std::size_t size = 0;
  if (!RegularFileSize(file.get(), limit, size)) return WholeFileRead::Refused;
  // The size can change between the check and the read, and some files report none: reading
  // goes on to the end, and one byte past the limit shows a file that is longer.
  contents.resize(size + 1);
  std::size_t delivered = 0;
  while (delivered <= limit) {
    if (delivered == contents.size()) contents.resize(std::min(2 * contents.size(), limit + 1));
    const ssize_t got = ::read(file.get(), contents.data() + delivered, contents.size() - delivered);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      contents.clear();
      return WholeFileRead::Refused;
    }
    if (got == 0) break;
    delivered += static_cast<std::size_t>(got);
  }
  if (delivered > limit) {
    contents.clear();
    return WholeFileRead::Refused;
  }
  contents.resize(delivered);
  return WholeFileRead::Read;
}
