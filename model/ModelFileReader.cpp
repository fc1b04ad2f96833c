#include "model/ModelFileReader.h"

#include <algorithm>
#include <limits>

void FailLoad(HRESULT status) { throw LoadFailure{status}; }

void RequireSuccess(HRESULT status) {
  if (Failed(status)) FailLoad(status);
}

void RequireWellFormed(bool condition) {
  if (!condition) FailLoad(E_UNEXPECTED);
}

std::size_t ArrayBytes(std::int32_t count, std::size_t recordBytes) {
  if (count < 0) FailLoad(E_OUTOFMEMORY);
  const std::uint64_t size = static_cast<std::uint64_t>(count) * recordBytes;
  if (size > std::numeric_limits<std::uint32_t>::max()) FailLoad(E_OUTOFMEMORY);
  return static_cast<std::size_t>(size);
}

void ModelFileReader::Read(void* destination, std::size_t size) {
  RequireWellFormed(file_.Read(destination, size) == size);
}

void ModelFileReader::RequireMarker(std::string_view marker) {
  char bytes[64];
  RequireWellFormed(marker.size() <= sizeof bytes);
  Read(bytes, marker.size());
  RequireWellFormed(std::equal(marker.begin(), marker.end(), bytes));
}

void ModelFileReader::RequireBytesLeft(std::uint64_t size) const {
  RequireWellFormed(size <= file_.BytesLeft());
}
