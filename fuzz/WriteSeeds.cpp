// Writes the generated seed corpora: small well-formed model files from the test fixtures, and a
// PNG for the texture decoder. Usage: write_fuzz_seeds MODEL_FOLDER TEXTURE_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/ModelFixtures.h"

namespace {

struct ModelSeed {
  const char* name;
  ModelFileContent content;
};

// Subset 0 names a texture and subset 1 is the added default one, with the second face moved to
// it, so both subsets have an entry in the face table.
ModelFileContent Textured() {
  ModelFileContent content = SmallModel(0x111C);
  content.subsets[0].textureName = u"t.png";  // the fuzz target's folder holds it
  content.subsets.push_back(ModelFileSubset{});
  content.faceSubsets[1] = 1;
  return content;
}

// Emptying the list leaves faceSubsets as SmallModel filled it; the face table is not cut down to
// match.
ModelFileContent WithoutSubsets() {
  ModelFileContent content = SmallModel(0x101C);
  content.subsets.clear();
  return content;
}

// Vertex i is bound to skin point i. The fixed indices count on four vertices: with fewer,
// skinPoints[3] would lie past the resized array.
ModelFileContent OneSkinPointPerVertex() {
  ModelFileContent content = SmallModel(0x110C);
  content.skinPoints.resize(content.vertexCount);
  content.skinPoints[3].boneIndices = {3, 4, 5, 6};
  content.vertexSkinPoints = {0, 1, 2, 3};
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODEL_FOLDER TEXTURE_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path models = argv[1];
  const std::filesystem::path textures = argv[2];
  // Creates missing parent folders too, and accepts folders that already exist, so a second run
  // writes into the same place.
  std::filesystem::create_directories(models);
  std::filesystem::create_directories(textures);

  const ModelSeed seeds[] = {
      {"small-100c.vks", SmallModel(0x100C)},
      {"small-101c.vks", SmallModel(0x101C)},
      {"small-110c.vks", SmallModel(0x110C)},
      {"small-111c.vks", SmallModel(0x111C)},
      {"textured.vks", Textured()},
      {"no-subsets.vks", WithoutSubsets()},
      {"point-per-vertex.vks", OneSkinPointPerVertex()},
  };
  for (const ModelSeed& seed : seeds) {
    // The first model that cannot be written ends the run with 1, leaving the seeds already
    // written in place; wrong usage gives 2 instead.
    std::string error;
    if (!WriteModelFile(seed.content, (models / seed.name).string(), error)) {
      std::fprintf(stderr, "%s: %s\n", seed.name, error.c_str());
      return 1;
    }
  }
  const std::uint8_t texel[4] = {200, 100, 50, 128};
  if (!WritePng(textures / "rgba-3x2.png", 3, 2, texel)) {
    std::fprintf(stderr, "rgba-3x2.png could not be written\n");
    return 1;
  }
  return 0;
}
