/*
 * Loads a model file into a fresh model between two readings of the allocation counters, poses it
 * if it loaded, destroys it and reports what happened. A second function then judges the report:
 * nothing may stay allocated, and a failure must leave the model empty.
 */
#include "tests/reliability/LoadOutcome.h"

#include <memory>

#include "model/BonePose.h"
#include "model/ModelLoader.h"
#include "tests/reliability/AllocationCounter.h"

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

void PoseEveryBone(BoneModel& model) {
  // A quarter turn about y: the x and z axes trade places with one sign changed, which keeps it a
  // rotation and not a mirroring.
  Matrix4 quarterTurn = Matrix4::Identity();
  quarterTurn.m[0][0] = 0.0f;
  quarterTurn.m[0][2] = -1.0f;
  quarterTurn.m[2][0] = 1.0f;
  quarterTurn.m[2][2] = 0.0f;
  for (Bone& bone : model.bones) {
    if (bone.present) SetBoneWorldRotation(bone, quarterTurn);
  }
  const Matrix4 world = Matrix4::Identity();
  UpdateBoneTransforms(model.bones[0], &world);
}

}  // namespace

LoadOutcome LoadAndDiscard(const std::u16string& path) {
  LoadOutcome outcome;
  const std::size_t blocksBefore = allocation_counter::LiveBlocks();
  const std::size_t bytesBefore = allocation_counter::LiveBytes();
  allocation_counter::ResetPeak();
  {
    auto model = std::make_unique<BoneModel>();
    outcome.status = LoadBoneModel(nullptr, path, *model);
    // Read before posing, so it covers the load and the BoneModel itself but nothing that posing
    // allocates.
    outcome.peakBytes = allocation_counter::PeakBytes() - bytesBefore;
    outcome.loaded = model->mesh != nullptr;
    outcome.empty = IsEmpty(*model);
    if (outcome.loaded) PoseEveryBone(*model);
  }
  // Has to follow the closing brace above, where the model is destroyed; earlier, its own blocks
  // would count as left over.
  outcome.blocksLeft = allocation_counter::LiveBlocks() - blocksBefore;
  return outcome;
}

bool IsSoundOutcome(const LoadOutcome& outcome) {
  if (outcome.blocksLeft != 0) return false;
  if (outcome.status == S_OK) return outcome.loaded;
  const bool knownFailure = outcome.status == E_UNEXPECTED || outcome.status == E_OUTOFMEMORY ||
                            outcome.status == D3DERR_INVALIDCALL;
  return knownFailure && outcome.empty;
}
