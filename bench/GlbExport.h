#pragma once
// The benchmark character as a glTF binary, written with assimp's exporter: what a user would
// load with assimp instead. One mesh a subset with its own vertices (positions, normals, texture
// coordinates), the skin weights as bones, the skeleton as nodes, the textures named as files.
#include <filesystem>

#include "tools/ModelFileWriter.h"

namespace bench {

// Writes content as a .glb file at path; throws on failure.
void WriteGlb(const ModelFileContent& content, const std::filesystem::path& path);

}  // namespace bench
