/*
 * Builds the three dancers and the backdrop and writes them to one folder with a configuration
 * that names them. The work stops at the first failed write and passes its text up through error;
 * files already written stay. The configuration goes last, so it is written only after everything
 * it names.
 */
#include "tools/content/ContentPackage.h"

#include <filesystem>
#include <system_error>

#include "tools/ModelFileWriter.h"
#include "tools/StagedFiles.h"
#include "tools/content/Characters.h"
#include "tools/content/StageBackdrop.h"

namespace content {

namespace {

bool WriteCharacter(const Character& character, const std::filesystem::path& folder,
                    std::string& error) {
  // Textures go first, so the model file is not written when one of the images it names has
  // failed.
  for (const NamedImage& texture : character.textures) {
    if (!WritePng(texture.image, (folder / texture.fileName).string(), error)) return false;
  }
  return WriteModelFile(character.model, (folder / character.modelFileName).string(), error);
}

bool WriteText(const std::string& text, const std::filesystem::path& path, std::string& error) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return WriteWholeFile(path, std::span(bytes, text.size()), error);
}

}  // namespace

// The values go in as given, each line ending in CR LF; the right-hand dancer gives
// RIGHT=Bumble.vks.
std::string ConfigurationText(const std::string& center, const std::string& left,
                              const std::string& right, const std::string& back) {
  return "[VELKOSTRANDI_FILE_NAME]\r\n"
         "CENTER=" +
         center +
         "\r\n"
         "LEFT=" +
         left +
         "\r\n"
         "RIGHT=" +
         right +
         "\r\n"
         "[IMAGE_FILE_NAME]\r\n"
         "BACK=" +
         back + "\r\n";
}

bool WriteContentPackage(const std::string& folder, std::string& error) {
  const std::filesystem::path root(folder);
  std::error_code created;
  // The call also returns false when the folder already exists, so the error code is tested
  // instead.
  std::filesystem::create_directories(root, created);
  if (created) {
    error = "cannot create " + folder + ": " + created.message();
    return false;
  }
  // All three are built before the first write, so a throw from a builder leaves no partial set.
  const Character center = BuildDancer();
  const Character left = BuildRobot();
  const Character right = BuildChunky();
  for (const Character* character : {&center, &left, &right}) {
    if (!WriteCharacter(*character, root, error)) return false;
  }
  if (!WritePng(PaintStage(kBackgroundWidth, kBackgroundHeight),
                (root / kBackgroundFileName).string(), error)) {
    return false;
  }
  return WriteText(ConfigurationText(center.modelFileName, left.modelFileName, right.modelFileName,
                                     kBackgroundFileName),
                   root / kConfigurationFileName, error);
}

}  // namespace content
