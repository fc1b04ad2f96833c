#pragma once
// Converting a rigged character from any format assimp reads into a model file the program
// loads: joints found and named, the skeleton cut to what tracking needs, the body turned to
// face the camera and re-posed into a T-pose, scaled, anchored at the torso, with skin points
// and subsets. Nothing is written until WriteConversion.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/ModelFileWriter.h"
#include "tools/convert/IsolatedImport.h"
#include "tools/convert/Materials.h"

namespace convert {

constexpr double kDefaultHeight = 100.0;
constexpr std::size_t kMaxVertices = 65535;  // the file's indices are 16-bit

struct ConvertOptions {
  std::filesystem::path input;
  std::filesystem::path output;  // where the model will be written; textures go beside it
  std::optional<std::filesystem::path> mapFile;
  double height = kDefaultHeight;         // model units from the soles to the top of the head
  std::vector<std::string> namePrefixes;  // stripped from bone names before they are read
  std::optional<ColorValue> color;        // red, green and blue of every subset without a texture
  ImportLimits importLimits;
};

struct Conversion {
  ModelFileContent content;
  std::vector<TextureFile> textures;
  // What the conversion found and did, one "key value ..." line each: the source's counts (and
  // how many identical vertices were joined), each joint's source bone, how the front was decided,
  // how far each limb was turned, the kept and merged bones, the scale and anchor, and the output's
  // counts.
  std::vector<std::string> report;
  std::vector<std::string> warnings;  // what was left out or could not be carried over
};

// False with a message that names what is missing or wrong: an input that is no regular file or
// is the output itself, a file assimp cannot read (or dies reading), no mesh,
// more than kMaxVertices vertices, no skeleton, a joint that cannot be found, a mapping file that
// does not parse or names an unknown bone, joints that do not form a body.
bool ConvertModel(const ConvertOptions& options, Conversion& conversion, std::string& error);

// Writes the textures and the model file under temporary names and renames them over their targets
// only once all are written; on any failure nothing is left behind and the files that were there
// stay as they were.
bool WriteConversion(const Conversion& conversion, const std::filesystem::path& output,
                     std::string& error);

}  // namespace convert
