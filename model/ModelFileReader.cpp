/*
 * Reads a model file front to back while keeping the byte offset and the current section, so that
 * a failure can say where it happened. Every failed check ends in FailLoad, which throws, so code
 * after a check may rely on it. For variable-sized parts, ArrayBytes turns a count into a size and
 * RequireBytesLeft compares that with the file before memory is allocated.
 */
#include "model/ModelFileReader.h"

#include <algorithm>
#include <limits>

void FailLoad(HRESULT status, std::string_view reason) {
  throw LoadFailure{status, std::string(reason)};
}

void RequireSuccess(HRESULT status, std::string_view reason) {
  if (Failed(status)) FailLoad(status, reason);
}

void RequireWellFormed(bool condition, std::string_view reason) {
  if (!condition) FailLoad(E_UNEXPECTED, reason);
}

std::size_t ArrayBytes(std::int32_t count, std::size_t recordBytes) {
  // Tested before the cast, which would turn -1 into a huge unsigned number. The product is then
  // taken in 64 bits: with 2116-byte records, 2029757 still fits and 2029758 is refused.
  if (count < 0) FailLoad(E_OUTOFMEMORY, "a negative count (" + std::to_string(count) + ")");
  const std::uint64_t size = static_cast<std::uint64_t>(count) * recordBytes;
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    FailLoad(E_OUTOFMEMORY, "a count of " + std::to_string(count) + " needs more than 4 GiB");
  }
  return static_cast<std::size_t>(size);
}

void ModelFileReader::BeginSection(std::string_view name, int number) {
  // Keeps a view, not a copy, so the name must outlive its use in reports; a string literal does.
  // Call this before the section's first read, or the recorded start is too late.
  section_ = name;
  sectionNumber_ = number;
  sectionOffset_ = offset_;
}

std::string ModelFileReader::SectionName() const {
  std::string name(section_);
  if (sectionNumber_ >= 0) {
    // "subset N ..." from "subset ...": the number follows the first word.
    // Built by appending: GCC 12's optimiser misreads " " + string&& as an overlapping copy.
    const std::size_t space = name.find(' ');
    // "subset texture" with number 2 becomes "subset 2 texture"; a name without a space gets the
    // number at its end.
    const std::size_t split = space == std::string::npos ? name.size() : space;
    std::string numbered = name.substr(0, split);
    numbered += ' ';
    numbered += std::to_string(sectionNumber_);
    numbered += name.substr(split);
    name = numbered;
  }
  return name;
}

void ModelFileReader::FailShort(std::uint64_t wanted, std::uint64_t delivered) const {
  if (!file_.IsOpen()) FailLoad(E_UNEXPECTED, "the file cannot be opened");
  // offset_ has not moved for the failed read, so adding the delivered bytes gives the file's end:
  // 10 of 34 bytes at offset 100 reports byte 110.
  FailLoad(E_UNEXPECTED, "the file ends at byte " + std::to_string(offset_ + delivered) +
                             ", the section needs " + std::to_string(wanted) + " bytes there");
}

void ModelFileReader::Read(void* destination, std::size_t size) {
  const std::size_t delivered = file_.Read(destination, size);
  if (delivered != size) FailShort(size, delivered);
  offset_ += size;
}

void ModelFileReader::RequireMarker(std::string_view marker) {
  char bytes[64];
  // Checked before reading, since a longer marker would overrun the 64-byte buffer.
  RequireWellFormed(marker.size() <= sizeof bytes, "a marker longer than any the format has");
  Read(bytes, marker.size());
  if (!std::equal(marker.begin(), marker.end(), bytes)) {
    FailLoad(E_UNEXPECTED, "the bytes are not \"" + std::string(marker) + "\"");
  }
}

void ModelFileReader::RequireBytesLeft(std::uint64_t size) const {
  // Only looks ahead: neither the file position nor offset_ moves, so the read that follows starts
  // at the same byte.
  const std::uint64_t left = file_.BytesLeft();
  if (size > left) {
    if (!file_.IsOpen()) FailLoad(E_UNEXPECTED, "the file cannot be opened");
    FailLoad(E_UNEXPECTED, "the counts need " + std::to_string(size) + " bytes, the file has " +
                               std::to_string(left) + " left");
  }
}
