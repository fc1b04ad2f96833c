#pragma once
// Reading a file the way the loader expects of CreateFileW/ReadFile/CloseHandle: opening never
// fails by itself, a file that could not be opened delivers no bytes, every read reports the count
// delivered, and the file is closed when the object goes.
#include <cstddef>
#include <string>
#include <string_view>

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::u16string_view path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Reads up to size bytes into destination, retrying short reads until end of file or an error.
  // Returns the count delivered; 0 when the file could not be opened.
  std::size_t Read(void* destination, std::size_t size);

  // Bytes from the current position to the end; 0 when unknown or not opened.
  std::size_t BytesLeft() const;

  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Reading a small file whole. Opening never waits (a FIFO nobody writes to is refused, not
// waited on), and no more than limit bytes are ever read.
enum class WholeFileRead {
  Read,     // contents holds the whole file
  Missing,  // nothing at path, or a folder on the way is missing
  Refused,  // not a regular file, larger than limit, or unreadable; contents is empty
};
WholeFileRead ReadWholeFile(std::u16string_view path, std::size_t limit, std::string& contents);
