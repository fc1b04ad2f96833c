#include "app/Startup.h"

#include <memory>
#include <new>

#include "model/ModelLoader.h"
#include "platform/Resources.h"
#include "render/Camera.h"
#include "render/Device.h"
#include "render/GpuCopies.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"
#include "tracking/SensorSession.h"

namespace {

constexpr const char* kStatusSpriteSheet = "PNG_APP";

HRESULT LoadModel(GraphicsDevice& device, const TextBuffer& path,
                  std::unique_ptr<BoneModel>& model, JointBoneMap& joints) {
  // The model is stored before it is loaded, so that a failed load leaves it for teardown.
  model = std::make_unique<BoneModel>();
  HRESULT status = LoadBoneModel(&device, View(path), *model);
  if (Failed(status)) return status;
  return BuildJointBoneMap(joints, *model);
}

HRESULT CreateTextures(Application& application, const TextBuffer& backPath) {
  if (Failed(CreateTextureFromMemory(application.device.get(), FindResource(kStatusSpriteSheet),
                                     application.statusTexture))) {
    return E_UNEXPECTED;
  }
  if (Failed(CreateTextureFromFile(application.device.get(), View(backPath),
                                   application.backgroundTexture))) {
    return E_UNEXPECTED;
  }
  // The texture is exactly the image's size: its top level is the whole picture.
  application.backgroundWidth = application.backgroundTexture->Width();
  application.backgroundHeight = application.backgroundTexture->Height();
  return S_OK;
}

// Everything the frames draw goes to the device now: a device that cannot hold it fails the
// start with the device's error, instead of failing inside the first frame.
HRESULT UploadContent(Application& application) {
  Device& device = *application.device->d3dDevice;
  for (BoneModel* model : {application.centerModel.get(), application.leftModel.get(),
                           application.rightModel.get()}) {
    if (!model->mesh) continue;
    HRESULT status = UploadToDevice(device, *model->mesh);
    if (Failed(status)) return status;
    for (int i = 0; i < model->subsetCount; ++i) {
      Texture* texture = model->subsets[static_cast<std::size_t>(i)].texture.get();
      if (texture == nullptr) continue;
      status = UploadToDevice(device, *texture);
      if (Failed(status)) return status;
    }
  }
  for (Texture* texture : {application.statusTexture.get(), application.backgroundTexture.get()}) {
    const HRESULT status = UploadToDevice(device, *texture);
    if (Failed(status)) return status;
  }
  return S_OK;
}

HRESULT InitializeSteps(Application& application) {
  AssetPaths paths;
  HRESULT status = ResolveAssetPaths(paths);
  if (Failed(status)) return status;

  if (OpenSensorSession() != 0) return E_UNEXPECTED;

  application.device = std::make_unique<GraphicsDevice>(mainWindow);
  status = CreateGraphicsDevice(*application.device);
  if (Failed(status)) return status;

  application.skinEffect = std::make_unique<SkinMeshEffect>();
  status = CreateSkinMeshEffect(*application.skinEffect, *application.device->d3dDevice);
  if (Failed(status)) return status;

  status = LoadModel(*application.device, paths.center, application.centerModel,
                     application.centerJoints);
  if (Failed(status)) return status;
  status = LoadModel(*application.device, paths.left, application.leftModel,
                     application.leftJoints);
  if (Failed(status)) return status;
  status = LoadModel(*application.device, paths.right, application.rightModel,
                     application.rightJoints);
  if (Failed(status)) return status;

  status = CreateTextures(application, paths.back);
  if (Failed(status)) return status;

  status = UploadContent(application);
  if (Failed(status)) return status;

  SetCamera(application);
  return S_OK;
}

// Closes the sensor session when it goes out of scope, whatever happened before.
struct SensorSessionCloser {
  ~SensorSessionCloser() { CloseSensorSession(); }
};

}  // namespace

HRESULT InitializeApplication() {
  try {
    return InitializeSteps(*theApplication);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void DestroyApplication(Application* application) {
  if (application != nullptr) {
    const SensorSessionCloser closer;  // last, and even when a release is cut short
    application->statusTexture.reset();
    application->backgroundTexture.reset();
    application->centerModel.reset();
    application->leftModel.reset();
    application->rightModel.reset();
    application->skinEffect.reset();
    if (application->device) ReleaseGraphicsDevice(application->device);
  } else {
    CloseSensorSession();
  }
  delete application;
}
