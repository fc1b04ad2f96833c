#pragma once
// A module's settings file, in the folder OpenNI gives the module for its configuration.
#include <string>

namespace nimodule {

struct SettingsFileText {
  bool present = false;  // false: no folder or no file, so the defaults hold
  std::string path;
  std::string text;
};

// Reads fileName in configurationDirectory whole, without waiting and up to 1 MiB, without a UTF-8
// byte order mark at its start. False, with an error naming the file, when it is there but cannot
// be read.
bool ReadSettingsFile(const std::string& configurationDirectory, const char* fileName, SettingsFileText& file,
                      std::string& error);

}  // namespace nimodule
