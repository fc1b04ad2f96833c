#pragma once
// Subsets from a source's materials: the Diffuse colour, and the texture copied beside the
// output file (external files as they are, embedded images as their own bytes, raw embedded
// texels as PNG), named "<output stem>-<name>" so that the textures of two models in one folder
// do not meet. A texture that is missing, or that the program could not decode, is left out with
// a warning and its subset drawn in its colour.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "tools/convert/SourceScene.h"

namespace convert {

struct TextureFile {
  std::filesystem::path target;  // beside the output file
  std::vector<std::uint8_t> bytes;
};

struct SubsetPlan {
  Material material;
  std::string textureName;  // UTF-8, relative to the output file's folder; empty for none
  std::string sourceMaterial;
};

struct MaterialPlan {
  std::vector<SubsetPlan> subsets;    // one a used material, in the source's order
  std::vector<int> subsetOfMaterial;  // for every source material, its subset or -1 when unused
  std::vector<TextureFile> textures;  // each written once, however many subsets use it
  std::vector<std::string> warnings;
};

// materialUsed has one entry a source material.
MaterialPlan PlanMaterials(const SourceScene& scene, const std::vector<bool>& materialUsed,
                           const std::filesystem::path& output);

}  // namespace convert
