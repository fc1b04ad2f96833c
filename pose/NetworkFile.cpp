/*
 * Reads a converted network into memory and gives out its bytes only when their SHA-256 equals the
 * one recorded for the file's bare name. The first step that fails, be it reading, lookup or
 * comparison, sets error and returns nothing.
 */
#include "pose/NetworkFile.h"

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>

#include "platform/SafeFile.h"

namespace pose {

namespace {

// The heavy landmark network is some 55 MB.
constexpr std::size_t kMaxNetworkBytes = std::size_t{256} << 20;

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0xA7 becomes "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

std::optional<std::string> ReadNetworkFile(const std::string& path, std::string& error) {
  FileContents contents = ReadRegularFile(path, kMaxNetworkBytes);
  if (contents.problem != FileProblem::None) {
    error = "cannot read " + path + ": " + contents.reason;
    return std::nullopt;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string recorded = RecordedNetworkHash(name);
  if (recorded.empty()) {
    error = path + " is no network the build converted";
    return std::nullopt;
  }
  // recorded is known not to be empty here, so the empty string that Sha256Hex returns when the
  // digest fails cannot count as a match.
  if (Sha256Hex(contents.bytes) != recorded) {
    error = path + " is not the network the build converted (its SHA-256 differs: damaged or replaced?)";
    return std::nullopt;
  }
  return std::move(contents.bytes);
}

}  // namespace pose
