/*
 * Fills the harness's Application by writing the small model to the scratch folder and loading it
 * back for each of the three dancers, then adding the two textures. The background takes its size
 * from the present parameters, so it covers the picture.
 */
#include "tests/render/DancerStage.h"

#include <memory>

#include "model/ModelLoader.h"
#include "platform/Resources.h"
#include "render/Texture.h"

namespace {

HRESULT LoadDancer(RenderHarness& harness, ScratchFolder& scratch,
                   std::unique_ptr<BoneModel>& model, JointBoneMap& joints) {
  const std::u16string path = scratch.Write("dancer.model", SerializeModelFile(SmallModel()));
  model = std::make_unique<BoneModel>();
  const HRESULT loaded = LoadBoneModel(&harness.graphics(), path, *model);
  if (Failed(loaded)) return loaded;
  return BuildJointBoneMap(joints, *model);
}

}  // namespace

HRESULT SetUpDancerStage(RenderHarness& harness, ScratchFolder& scratch) {
  Application& application = harness.application();
  // The braced list is complete before the loop starts, so all three loads run in order even if
  // the first fails. The first failing status is then returned and no texture is made.
  for (const HRESULT status :
       {LoadDancer(harness, scratch, application.centerModel, application.centerJoints),
        LoadDancer(harness, scratch, application.leftModel, application.leftJoints),
        LoadDancer(harness, scratch, application.rightModel, application.rightJoints)}) {
    if (Failed(status)) return status;
  }
  const auto width = static_cast<int>(harness.graphics().presentParameters.BackBufferWidth);
  const auto height = static_cast<int>(harness.graphics().presentParameters.BackBufferHeight);
  application.backgroundTexture = SolidTexture(width, height, {0, 0, 255, 255});
  application.backgroundWidth = width;
  application.backgroundHeight = height;
  return CreateTextureFromMemory(nullptr, FindResource("PNG_APP"), application.statusTexture);
}
