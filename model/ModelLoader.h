#pragma once
// Reading the model file format into a BoneModel.
#include <string_view>

#include "model/BoneModel.h"
#include "platform/Status.h"

class GraphicsDevice;

// Loads the model file at path into model, which is emptied first. S_OK, or a failure status with
// the model left empty. device may be none: the mesh and textures are managed and need no GPU.
HRESULT LoadBoneModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model);

// Sets up one subset from its material and an optional 8-bit (UTF-8) texture name relative to
// directory, which ends in a separator.
HRESULT LoadSubsetTexture(ModelSubset& subset, GraphicsDevice* device,
                          std::u16string_view directory, const Material& material,
                          const char* name);

// Writes every vertex's blend weights and indices from its skin point.
HRESULT ApplySkinWeights(BoneModel& model);
