/*
 * Folds the outcome of one bounded read into a result for the caller: a missing folder or file
 * succeeds with nothing present, and any other refusal becomes an error prefixed with the path.
 */
#include "nimodule/SettingsFile.h"

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/SafeFile.h"

namespace nimodule {

namespace {

constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
// Editors on some systems start a UTF-8 file with it; the program's own INI reader skips it too.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool ReadSettingsFile(const std::string& configurationDirectory, const char* fileName, SettingsFileText& file,
                      std::string& error) {
  // Clears what an earlier call left, since the early returns below fill in little or nothing.
  file = SettingsFileText{};
  if (configurationDirectory.empty()) return true;
  file.path = (std::filesystem::path(configurationDirectory) / fileName).string();
  FileContents contents = ReadRegularFile(file.path, kMaxSettingsBytes);
  // The path stays set here, so the caller can still tell where the file was looked for.
  if (contents.problem == FileProblem::Missing) return true;
  if (contents.problem != FileProblem::None) {
    error = file.path + ": " + contents.reason;
    return false;
  }
  file.present = true;
  file.text = std::move(contents.bytes);
  if (std::string_view(file.text).starts_with(kUtf8ByteOrderMark)) file.text.erase(0, kUtf8ByteOrderMark.size());
  return true;
}

}  // namespace nimodule
