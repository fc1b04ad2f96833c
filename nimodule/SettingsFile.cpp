/*
 * Loads a settings file in one read and separates a file that is absent, which counts as success,
 * from one that is there but unreadable.
 */
#include "nimodule/SettingsFile.h"

#include <cstddef>
#include <filesystem>
#include <utility>

#include "platform/SafeFile.h"

namespace nimodule {

namespace {

constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

}  // namespace

bool ReadSettingsFile(const std::string& configurationDirectory, const char* fileName, SettingsFileText& file,
                      std::string& error) {
  // Emptied first, so a reused object carries nothing over from an earlier read when this returns
  // early.
  file = SettingsFileText{};
  if (configurationDirectory.empty()) return true;
  file.path = (std::filesystem::path(configurationDirectory) / fileName).string();
  FileContents contents = ReadRegularFile(file.path, kMaxSettingsBytes);
  if (contents.problem == FileProblem::Missing) return true;
  if (contents.problem != FileProblem::None) {
    error = file.path + ": " + contents.reason;
    return false;
  }
  file.present = true;
  file.text = std::move(contents.bytes);
  return true;
}

}  // namespace nimodule
