#pragma once
// The product folder's bundled content: Sorvelin.ini naming three sample models and the stage
// background, the models and their textures. File names are relative to the folder.
#include <string>

namespace content {

constexpr const char* kConfigurationFileName = "Sorvelin.ini";
constexpr const char* kBackgroundFileName = "Stage.png";
constexpr int kBackgroundWidth = 1920;
constexpr int kBackgroundHeight = 1080;

// Writes everything into folder, creating it when missing. On failure returns false with a
// message in error; files already written stay.
bool WriteContentPackage(const std::string& folder, std::string& error);

// The configuration text for the given file names, with CRLF line ends.
std::string ConfigurationText(const std::string& center, const std::string& left,
                              const std::string& right, const std::string& back);

}  // namespace content
