#pragma once
// Characters of any size for the benchmarks: a 32-bone humanoid whose bones carry the nine joint
// names tracking drives, skinned tubes along its bones in two textured subsets, written with the
// model file writer beside two small textures.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/ModelFileWriter.h"

namespace bench {

// Faces per vertex of the benchmark characters: 100,000 faces on 65,535 vertices.
constexpr double kFacesPerVertex = 100000.0 / 65535.0;

// The face count that goes with a vertex count at kFacesPerVertex.
std::uint32_t FacesFor(std::uint32_t vertexCount);

// A character of exactly vertexCount vertices (at least 64, at most 65,535) and faceCount faces
// in vertex format 0x111C with one skin point a vertex. Subset 0 (the torso, head and the
// character's left side) uses textureA, subset 1 (its right side) textureB; the two subsets share
// no vertex.
ModelFileContent MakeCharacter(std::uint32_t vertexCount, std::uint32_t faceCount,
                               const std::u16string& textureA, const std::u16string& textureB);

// A character written into folder as name, with its two 64 x 64 textures beside it (written once
// a folder). Returns the model file's path.
std::filesystem::path WriteCharacter(const std::filesystem::path& folder, const std::string& name,
                                     std::uint32_t vertexCount, std::uint32_t faceCount);

// The names of the two textures WriteCharacter writes.
inline constexpr const char* kTextureFileA = "BenchSkinA.png";
inline constexpr const char* kTextureFileB = "BenchSkinB.png";

// A fresh folder under the temporary folder, removed with its content when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The path as the loader takes it.
std::u16string LoaderPath(const std::filesystem::path& path);

}  // namespace bench
