#pragma once
// Reading a source file with assimp in a child process of its own, under a memory and a time
// limit: assimp crashes, trips its own assertions, spins or swallows memory on damaged files, and
// none of that may take the tool down or hang it. The child hands the scene back through a pipe.
#include <cstddef>
#include <filesystem>
#include <string>

#include "tools/convert/SourceScene.h"

namespace convert {

struct ImportLimits {
  // The child's address space; under a sanitizer, which needs far more address space for itself,
  // twice what the child may allocate.
  std::size_t memoryBytes = std::size_t{4} << 30;
  double seconds = 60.0;                            // wall-clock time until it is stopped
};

// As ImportSourceScene; when the child dies, runs out of memory or out of time, false with what
// happened in error ("the importer crashed (segmentation fault)").
bool ImportIsolated(const std::filesystem::path& file, const ImportLimits& limits,
                    SourceScene& scene, std::string& error);

}  // namespace convert
