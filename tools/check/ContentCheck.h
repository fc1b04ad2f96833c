#pragma once
// The product folder as start-up reads it: the configuration file and the four paths it names,
// each model loaded as the program loads it with its joint bones looked up, the status sprite
// sheet and the background image. Needs no window: meshes and textures are managed.
#include <filesystem>
#include <vector>

#include "tools/check/CheckReport.h"
#include "tools/check/ConfigurationDiagnosis.h"

// The configuration file and its four values. Fills the paths the program would build, and what
// the file holds that it does not read as it looks (each named as a note, and again on the fault
// of the value it bears on).
struct ContentPaths {
  std::filesystem::path center, left, right, back;
  std::vector<ConfigurationFinding> findings;
};
void CheckConfiguration(const std::filesystem::path& folder, CheckReport& report,
                        ContentPaths& paths);

// The CENTER, LEFT and RIGHT models, in that order.
void CheckModels(const ContentPaths& paths, CheckReport& report);

// The status sprite sheet of the executable's resources, then the BACK image.
void CheckImages(const ContentPaths& paths, CheckReport& report);
