#pragma once
// What a configuration file holds that the profile reader passes over, or reads otherwise than
// its writer most likely meant: a line without '=', a key the section does not have, a section
// header without its ']', a comment after a value, an absolute path, a line before any section,
// and a key or section given a second time. The file is read exactly as the program reads it
// (platform/Ini.h); this only says what it made of the lines it did not take as they look.
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct KnownSection {
  std::string_view name;
  std::span<const std::string_view> keys;
};

struct ConfigurationFinding {
  int line = 0;             // from 1
  std::string key;          // the known key it bears on, as the section lists it; empty for none
  std::string section;      // the known section it stands in, as listed; empty for none
  bool unknownKey = false;  // a key the section does not have
  std::string text;         // "line 2, \"CENTER Aria.vks\", has no '=' and is not read"
};

std::vector<ConfigurationFinding> DiagnoseConfiguration(std::string_view text,
                                                        std::span<const KnownSection> sections);

// The findings that may explain why key of section reads as empty: the ones about that key, and
// the unknown keys of that section.
std::vector<const ConfigurationFinding*> FindingsForUnsetKey(
    const std::vector<ConfigurationFinding>& findings, std::string_view section,
    std::string_view key);
