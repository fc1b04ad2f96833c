#pragma once
// The converted networks, read as the build left them: through the safe reader (a regular file,
// opened without waiting, of bounded size) and checked against the SHA-256 the build recorded
// when it converted each, so a damaged or replaced file is named instead of loading and finding
// nobody.
#include <optional>
#include <string>
#include <string_view>

namespace pose {

// The bytes of a converted network's file; nothing, and a message naming the file and what is
// wrong with it, when it is missing, no regular file, larger than 256 MiB or not the file the
// build converted.
std::optional<std::string> ReadNetworkFile(const std::string& path, std::string& error);

// The SHA-256 (lower-case hexadecimal) the build recorded for a converted network's file name;
// empty for a name it did not convert. Written by the build.
std::string RecordedNetworkHash(std::string_view fileName);

// The SHA-256 of bytes, in lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);

}  // namespace pose
