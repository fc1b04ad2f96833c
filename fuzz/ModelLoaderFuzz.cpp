// Model files come from strangers: any bytes must give a status and leave the model either loaded
// or empty, never a crash, a hang or a leak. The loader reads from a path, so each input becomes
// the model file of a folder that also holds a small texture (t.png) for names to reach.
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzScratch.h"
#include "model/BonePose.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"

namespace {

bool IsEmpty(const BoneModel& model) {
  if (model.mesh || model.subsets || model.subsetCount != 0 || model.skinPoints ||
      model.vertexSkinPoints || model.skinPointCount != 0 || model.vertexFormat != 0) {
    return false;
  }
  for (const Bone& bone : model.bones) {
    if (bone.present) return false;
  }
  return true;
}

bool IsLoadStatus(HRESULT status) {
  return status == E_UNEXPECTED || status == E_OUTOFMEMORY || status == D3DERR_INVALIDCALL;
}

// A loaded model must pose and evaluate without checks of its own: drive every present bone.
void PoseEverywhere(BoneModel& model) {
  Matrix4 turn = Matrix4::Identity();  // a quarter turn about y
  turn.m[0][0] = 0.0f;
  turn.m[0][2] = -1.0f;
  turn.m[2][0] = 1.0f;
  turn.m[2][2] = 0.0f;
  for (Bone& bone : model.bones) {
    if (bone.present) SetBoneWorldRotation(bone, turn);
  }
  const Matrix4 world = Matrix4::Identity();
  UpdateBoneTransforms(model.bones[0], &world);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::uint8_t texel[4] = {200, 100, 50, 255};
  const std::string texture = (SharedScratch().path() / "t.png").string();
  Require(stbi_write_png(texture.c_str(), 1, 1, 4, texel, 4) != 0, "the texture is written");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string path = ToUtf16(SharedScratch().Write("model.vks", data, size).string());
  auto model = std::make_unique<BoneModel>();
  const HRESULT status = LoadBoneModel(nullptr, path, *model);
  if (Succeeded(status)) {
    Require(status == S_OK, "success is S_OK");
    Require(model->mesh != nullptr, "a loaded model has a mesh");
    Require(model->skinPointCount <= model->skinPointCapacity, "skin points fit their array");
    PoseEverywhere(*model);
  } else {
    Require(IsLoadStatus(status), "a failure is one of the loader's statuses");
    Require(IsEmpty(*model), "a failed load leaves the model empty");
  }
  return 0;
}
