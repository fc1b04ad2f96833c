#pragma once
// Reading a file the way the loader expects of CreateFileW/ReadFile/CloseHandle: opening never
// fails by itself, a file that could not be opened delivers no bytes, every read reports the count
// delivered, and the file is closed when the object goes.
#include <cstddef>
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
