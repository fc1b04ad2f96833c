#pragma once
// A private OpenNI installation for one test process: a temporary folder whose
// var/lib/ni/modules.xml names the built replay module, with a configuration folder holding the
// test's own SorvelinReplay.ini. While it exists OPEN_NI_INSTALL_PATH points at it, so the next
// xnInit uses it; it removes the folder and restores the variable when it goes.
//
// Relative paths in the settings are taken from the configuration folder, so "log = calls.log"
// makes the module record every call in LogLines().
#include <string>
#include <vector>

namespace replay {

class ReplayInstallation {
 public:
  explicit ReplayInstallation(const std::string& settings);
  // The same for another module of ours, with its settings file's name.
  ReplayInstallation(const std::string& settings, const std::string& modulePath,
                     const std::string& settingsFileName);
  ~ReplayInstallation();
  ReplayInstallation(const ReplayInstallation&) = delete;
  ReplayInstallation& operator=(const ReplayInstallation&) = delete;

  // The folder OPEN_NI_INSTALL_PATH names.
  const std::string& Root() const { return root_; }
  const std::string& ConfigurationDirectory() const { return configuration_; }
  std::string ModulesFile() const;
  // Replaces modules.xml, for installations OpenNI must refuse.
  void WriteModulesFile(const std::string& text) const;
  // The lines of <configuration folder>/calls.log, empty when there is none.
  std::vector<std::string> LogLines() const;

  // The built module's path.
  static const char* ModulePath();

 private:
  std::string root_;
  std::string configuration_;
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace replay
