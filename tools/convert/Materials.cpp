/*
 * Plans the subsets and texture files of the output and writes nothing to disk: the bytes wait in
 * the plan. PlanMaterials walks the used materials in order and asks TextureWriter for a texture
 * name each; the writer adds files and warnings to the same plan as it goes. An empty name means
 * the subset has only its colour.
 */
#include "tools/convert/Materials.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "platform/SafeFile.h"
#include "tools/PngEncoding.h"

namespace convert {

namespace {

namespace fs = std::filesystem;

// stbi_info reads the image header without decoding the texels. It takes the length as an int,
// hence the size test ahead of the cast.
bool Decodable(const std::vector<std::uint8_t>& bytes) {
  int width = 0, height = 0, channels = 0;
  return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(INT32_MAX) &&
         stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                               &channels) != 0;
}

// Larger than any image of 16384 texels a side needs.
constexpr std::size_t kMaxTextureFileBytes = std::size_t{1} << 30;

std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path) {
  const FileContents file = ReadRegularFile(path.string(), kMaxTextureFileBytes);
  if (file.problem != FileProblem::None) return std::nullopt;
  return std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end());
}

// Where an external texture is: as named, beside the source file, or by its bare file name
// beside the source file (files made on another machine often name absolute paths).
std::optional<fs::path> LocateTexture(const SourceScene& scene, std::string reference) {
  // Must come before the path is taken apart: where '\' is an ordinary character, filename() would
  // return all of "C:\art\skin.png" instead of "skin.png".
  std::replace(reference.begin(), reference.end(), '\\', '/');
  if (reference.starts_with("file://")) reference.erase(0, 7);
  const fs::path named(reference);
  const fs::path folder = scene.file.parent_path();
  std::error_code error;
  for (const fs::path& candidate :
       {named.is_absolute() ? named : folder / named, folder / named.filename()}) {
    // The overload with an error code makes a folder that cannot be looked into count as not found
    // instead of throwing.
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> EncodePng(const EmbeddedTexture& texture) {
  // The leading :: is needed; without it the name would find this function, which hides the global
  // one.
  return ::EncodePng(texture.width, texture.height, texture.rgba.data());
}

// Keeping only letters and digits stops the hint from bringing dots or path separators into the
// file name. "JPG" gives "jpg"; a hint with nothing left gives "img".
std::string SafeExtension(const std::string& hint) {
  std::string extension;
  for (char c : hint) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return extension.empty() ? "img" : extension;
}

// Chooses output names and keeps each source texture to one file.
class TextureWriter {
 public:
  TextureWriter(const fs::path& output, MaterialPlan& plan)
      : folder_(output.parent_path()), stem_(output.stem().string()), plan_(plan) {}

  // The name of the copy, or empty after a warning.
  std::string External(const SourceScene& scene, const SourceMaterial& material) {
    const std::optional<fs::path> located = LocateTexture(scene, material.textureFile);
    if (!located) {
      Warn(material, "'" + material.textureFile + "' is not found");
      return {};
    }
    // The canonical path lets two spellings of one file share a copy, and the "file:" prefix keeps
    // these keys apart from the embedded ones.
    const std::string key = "file:" + fs::weakly_canonical(*located).string();
    // Only successes are remembered, so each material that names a broken texture gets its own
    // warning.
    if (auto known = names_.find(key); known != names_.end()) return known->second;
    std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(*located);
    if (!bytes || !Decodable(*bytes)) {
      Warn(material, "'" + material.textureFile + "' is not an image the program can read");
      return {};
    }
    return Add(key, located->filename().string(), std::move(*bytes));
  }

  std::string Embedded(const SourceScene& scene, const SourceMaterial& material) {
    const std::string key = "embedded:" + std::to_string(material.embeddedTexture);
    if (auto known = names_.find(key); known != names_.end()) return known->second;
    const EmbeddedTexture& texture =
        scene.embeddedTextures[static_cast<std::size_t>(material.embeddedTexture)];
    const std::string base = "texture" + std::to_string(material.embeddedTexture);
    // Encoded bytes are copied as they are; raw texels are turned into PNG only when there are
    // none.
    if (!texture.encoded.empty()) {
      if (!Decodable(texture.encoded)) {
        Warn(material,
             "its embedded " + texture.formatHint + " image is not one the program can read");
        return {};
      }
      return Add(key, base + "." + SafeExtension(texture.formatHint), texture.encoded);
    }
    std::vector<std::uint8_t> png = EncodePng(texture);
    if (png.empty()) {
      Warn(material, "its embedded texels cannot be encoded");
      return {};
    }
    return Add(key, base + ".png", std::move(png));
  }

 private:
  std::string Add(const std::string& key, const std::string& fileName,
                  std::vector<std::uint8_t> bytes) {
    std::string name = stem_ + "-" + fileName;
    // Different sources may share a file name. For the output stem "hero", two files called
    // skin.png become "hero-skin.png" and "hero-skin-2.png".
    for (int n = 2; taken_.contains(name); ++n) {
      const fs::path path(fileName);
      name =
          stem_ + "-" + path.stem().string() + "-" + std::to_string(n) + path.extension().string();
    }
    taken_.insert(name);
    names_[key] = name;
    plan_.textures.push_back({folder_ / name, std::move(bytes)});
    return name;
  }

  void Warn(const SourceMaterial& material, const std::string& what) {
    plan_.warnings.push_back("the texture of material '" + material.name + "': " + what +
                             "; its subset is drawn in its colour");
  }

  fs::path folder_;
  std::string stem_;
  MaterialPlan& plan_;
  // From source key to output name.
  std::map<std::string, std::string> names_;
  // The output names given out so far, which Add tests for clashes.
  std::set<std::string> taken_;
};

}  // namespace

MaterialPlan PlanMaterials(const SourceScene& scene, const std::vector<bool>& materialUsed,
                           const std::filesystem::path& output) {
  MaterialPlan plan;
  TextureWriter textures(output, plan);
  plan.subsetOfMaterial.assign(scene.materials.size(), -1);
  for (std::size_t i = 0; i < scene.materials.size(); ++i) {
    if (!materialUsed[i]) continue;
    const SourceMaterial& source = scene.materials[i];
    SubsetPlan subset;
    subset.sourceMaterial = source.name;
    subset.material.Diffuse = source.diffuse;
    if (source.embeddedTexture >= 0) {
      subset.textureName = textures.Embedded(scene, source);
    } else if (!source.textureFile.empty()) {
      subset.textureName = textures.External(scene, source);
    }
    // The index is the count before the push, so unused materials leave no gap: used, unused, used
    // gives 0, -1, 1.
    plan.subsetOfMaterial[i] = static_cast<int>(plan.subsets.size());
    plan.subsets.push_back(std::move(subset));
  }
  return plan;
}

}  // namespace convert
