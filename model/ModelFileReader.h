#pragma once
// Reading a model file section by section. A read that delivers less than it asks for, and a
// check that does not hold, raise a LoadFailure; LoadBoneModel turns it into its status. The file
// is closed when the reader goes, on every way out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "platform/Status.h"

struct LoadFailure {
  HRESULT status;
  std::string reason;  // for people; the status alone decides what the load returns
};

[[noreturn]] void FailLoad(HRESULT status, std::string_view reason);
// Raises a failure status; a success passes.
void RequireSuccess(HRESULT status, std::string_view reason);
// Raises E_UNEXPECTED, the status of malformed data, unless the condition holds.
void RequireWellFormed(bool condition, std::string_view reason);

// The bytes of an array of count records, under the allocation rule of the format: a negative
// count, or a size that does not fit in 32 bits, counts as a failed allocation (E_OUTOFMEMORY).
std::size_t ArrayBytes(std::int32_t count, std::size_t recordBytes);

class ModelFileReader {
 public:
  explicit ModelFileReader(std::u16string_view path) : file_(path) {}

  // Names the part of the file that the following reads belong to, for reports.
  void BeginSection(std::string_view name, int number = -1);
  std::string SectionName() const;
  std::uint64_t SectionOffset() const { return sectionOffset_; }
  bool IsOpen() const { return file_.IsOpen(); }

  // Exactly size bytes into destination, or E_UNEXPECTED.
  void Read(void* destination, std::size_t size);

  template <typename T>
  T ReadValue() {
    T value;
    Read(&value, sizeof value);
    return value;
  }

  // The next bytes must be this marker, byte for byte.
  void RequireMarker(std::string_view marker);

  // Refuses, before anything is allocated for them, bytes that the file no longer holds: the
  // short read that would follow fails the same way.
  void RequireBytesLeft(std::uint64_t size) const;

 private:
  [[noreturn]] void FailShort(std::uint64_t wanted, std::uint64_t delivered) const;

  ReadOnlyFile file_;
  std::uint64_t offset_ = 0;
  std::string_view section_ = "start marker";
  int sectionNumber_ = -1;
  std::uint64_t sectionOffset_ = 0;
};
