#pragma once
// The one object that owns the running system, and the two process-wide values that lead to it.
#include <cstdint>
#include <memory>

#include "model/BoneModel.h"
#include "platform/Math.h"
#include "platform/Status.h"
#include "platform/Text.h"
#include "tracking/TrackingState.h"

class GraphicsDevice;
class SkinMeshEffect;
class Texture;
class Window;

struct Application {
  // Every reference none, bodyPosition (0, 0, 0).
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::unique_ptr<GraphicsDevice> device;
  std::unique_ptr<SkinMeshEffect> skinEffect;
  std::unique_ptr<BoneModel> centerModel;
  std::unique_ptr<BoneModel> leftModel;
  std::unique_ptr<BoneModel> rightModel;
  JointBoneMap centerJoints;
  JointBoneMap leftJoints;
  JointBoneMap rightJoints;
  float3 bodyPosition;
  std::unique_ptr<Texture> statusTexture;
  std::unique_ptr<Texture> backgroundTexture;
  std::int32_t backgroundWidth = 0;
  std::int32_t backgroundHeight = 0;
  TrackingState trackingState = NoUser;
};

// The main window; none until the entry creates it.
extern Window* mainWindow;
// The running Application; none until allocated and again once destroyed.
extern Application* theApplication;

struct AssetPaths {
  TextBuffer center;
  TextBuffer left;
  TextBuffer right;
  TextBuffer back;
};

// Reads the configuration beside the executable and builds the four asset paths. A missing file,
// section or key gives an empty value. Fails with E_UNEXPECTED only when a path or value does not
// fit in 1023 units.
HRESULT ResolveAssetPaths(AssetPaths& paths);
