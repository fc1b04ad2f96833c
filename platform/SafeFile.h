#pragma once
// Files that come from outside (named by a user, a setting or another file), opened so that none
// can stall or swamp the reader: opening never waits (a FIFO would block until someone writes),
// only regular files are taken, and whole-file reads are bounded before a byte is read.
#include <cstddef>
#include <string>

enum class FileProblem {
  None,
  Missing,     // nothing by that name
  NotRegular,  // a folder, FIFO, device or socket
  TooLarge,    // over the reader's limit
  Unreadable,  // any other failure (permissions, I/O)
};

// An open descriptor, closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  // Hands the descriptor over; this object no longer closes it.
  int Release();

 private:
  int descriptor_ = -1;
};

enum class FileAccess { Read, Append };

struct OpenedFile {
  FileDescriptor file;
  FileProblem problem = FileProblem::None;
  std::string reason;  // why it was refused, without the path ("is a FIFO, not a file")
};

// Opens path (UTF-8) without waiting, blocking reads afterwards. Append creates a missing file.
// What is there already is examined first: a FIFO, device or socket is refused unopened (opening a
// device may be an action of its own).
OpenedFile OpenRegularFile(const std::string& path, FileAccess access);

// The whole file, refused when it holds more than limit bytes; never reads past limit + 1.
struct FileContents {
  std::string bytes;
  FileProblem problem = FileProblem::None;
  std::string reason;
};
FileContents ReadRegularFile(const std::string& path, std::size_t limit);

// The rest of an open file from where it stands, with the same limit.
FileContents ReadOpenedFile(const FileDescriptor& file, std::size_t limit);

// "1 MiB", "64 MiB", "512 bytes": a limit as a person reads it.
std::string ByteCountText(std::size_t bytes);
