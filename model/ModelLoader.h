#pragma once
// Reading the model file format into a BoneModel.
#include <string_view>

#include "model/BoneModel.h"
#include "model/LoadReport.h"
#include "platform/Status.h"

class GraphicsDevice;

// Loads the model file at path into model, which is emptied first. S_OK, or a failure status with
// the model left empty. device may be none: the mesh and textures are managed and need no GPU.
// Failures: E_UNEXPECTED for a file that cannot be opened, a short section, a wrong marker, a
// texture that cannot be had, or data the model cannot hold (more skin points than vertices, a
// face, vertex skin point, skin-point bone or child slot out of range, children lists that list a
// bone twice or run in a cycle); E_OUTOFMEMORY for a negative count, an array beyond 32 bits or
// exhausted memory; the mesh's own status when it refuses the counts or the vertex format.
HRESULT LoadBoneModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model);
// The same load; when report is given it also says, for people, where and why a load failed (it
// is left empty after a success). The status is the same either way.
HRESULT LoadBoneModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model,
                      ModelLoadReport* report);

// Sets up one subset from its material and an optional 8-bit (UTF-8) texture name relative to
// directory, which ends in a separator. No name, or an empty one, gives no texture. A name that is
// not UTF-8, a path over 1023 units, or a texture that is missing or does not decode fails with
// E_UNEXPECTED (E_OUTOFMEMORY when memory runs out), leaving texturePath all zero and no texture.
HRESULT LoadSubsetTexture(ModelSubset& subset, GraphicsDevice* device,
                          std::u16string_view directory, const Material& material,
                          const char* name);

// Writes every vertex's blend weights and indices from its skin point: 1/k on each of the first
// three weights for a point of k bones (k < 4 leaves the rest 0), the slots' low bytes as indices.
// Relies on the loader's checks that every vertex names a skin point inside skinPoints.
HRESULT ApplySkinWeights(BoneModel& model);
