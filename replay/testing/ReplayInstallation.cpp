/*
 * Builds a throwaway OpenNI installation on disk and points the process at it through an
 * environment variable. The constructor creates the folders, writes the modules file and the
 * settings, and only then changes the variable, so a failure on the way leaves the environment as
 * it was. The destructor undoes both. The variable belongs to the whole process, so installations
 * that overlap must be destroyed in reverse order of creation.
 */
#include "replay/testing/ReplayInstallation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace replay {
namespace {

constexpr const char* kVariable = "OPEN_NI_INSTALL_PATH";

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

const char* ReplayInstallation::ModulePath() { return SORVELIN_REPLAY_MODULE; }

ReplayInstallation::ReplayInstallation(const std::string& settings)
    : ReplayInstallation(settings, ModulePath(), "SorvelinReplay.ini") {}

ReplayInstallation::ReplayInstallation(const std::string& settings, const std::string& modulePath,
                                       const std::string& settingsFileName) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvelin-openni-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  configuration_ = root_ + "/etc/replay";
  std::filesystem::create_directories(root_ + "/var/lib/ni");
  std::filesystem::create_directories(configuration_);
  WriteModulesFile("<Modules>\n    <Module path=\"" + modulePath +
                   "\" configDir=\"" + configuration_ + "\" />\n</Modules>\n");
  WriteFile(std::filesystem::path(configuration_) / settingsFileName, settings);

  if (const char* previous = std::getenv(kVariable)) {
    // The flag tells an unset variable from one set to an empty text. The value is copied because
    // setenv may invalidate the pointer from getenv.
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv(kVariable, root_.c_str(), 1);
}

ReplayInstallation::~ReplayInstallation() {
  if (hadPrevious_) {
    setenv(kVariable, previous_.c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
  std::error_code ignored;
  // The error_code form does not throw on a file system error, which would end the process in a
  // destructor.
  std::filesystem::remove_all(root_, ignored);
}

std::string ReplayInstallation::ModulesFile() const { return root_ + "/var/lib/ni/modules.xml"; }

void ReplayInstallation::WriteModulesFile(const std::string& text) const {
  WriteFile(ModulesFile(), text);
}

std::vector<std::string> ReplayInstallation::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream file(configuration_ + "/calls.log");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace replay
