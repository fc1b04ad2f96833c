// The camera module's entry points: a depth generator, a user generator and an image generator
// built on it, from the module shell, with the camera's observed person as the body source and
// flow. This is the one file that includes OpenNI's registration glue.
#include <XnModuleCppRegistratration.h>
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "camera/Settings.h"
#include "camera/module/CameraBodies.h"
#include "camera/module/CameraFlow.h"
#include "camera/module/ImageGenerator.h"
#include "nimodule/DepthGenerator.h"
#include "nimodule/ExportedNode.h"
#include "nimodule/Registration.h"
#include "nimodule/Sensor.h"
#include "nimodule/UserGenerator.h"

namespace {

constexpr const char* kModule = "SorvelinCamera";
constexpr const char* kDepthName = "CameraDepth";
constexpr const char* kUserName = "CameraUser";
constexpr const char* kImageName = "CameraImage";
// The private property through which the other nodes find their depth generator's sensor.
constexpr const char* kSensorProperty = "SorvelinCamera.Sensor";

nimodule::UserGeneratorOptions UserOptions(const camera::CameraSettings& settings) {
  nimodule::UserGeneratorOptions options;
  options.poseNames = {"Psi"};
  options.calibrationPose = settings.calibrationPose;
  options.needPoseForCalibration = true;
  // Each frame's joints carry their own confidences; these only cap them.
  std::fill(std::begin(options.positionConfidence), std::end(options.positionConfidence), 1.0f);
  std::fill(std::begin(options.orientationConfidence), std::end(options.orientationConfidence), 1.0f);
  return options;
}

// The sensor of the depth generator another node is built on, and its camera source.
XnStatus FindCamera(xn::NodeInfoList* neededTrees, std::shared_ptr<nimodule::Sensor>& sensor,
                    camera::CameraBodies*& bodies, std::string& error) {
  const XnStatus status = nimodule::FindSensor(neededTrees, kSensorProperty, sensor, error);
  if (status != XN_STATUS_OK) return status;
  bodies = &dynamic_cast<camera::CameraBodies&>(sensor->Source());
  return XN_STATUS_OK;
}

// An installation puts the converted networks beside the module; a build's module uses the
// build's, which the settings name by default.
std::string InstalledWeightsFolder() {
  Dl_info module{};
  if (dladdr(reinterpret_cast<void*>(&InstalledWeightsFolder), &module) == 0 || module.dli_fname == nullptr) {
    return {};
  }
  std::error_code ignored;
  const std::filesystem::path beside =
      std::filesystem::weakly_canonical(module.dli_fname, ignored).parent_path() / "pose-weights";
  return std::filesystem::is_directory(beside, ignored) ? beside.string() : std::string();
}

XnStatus CreateDepth(xn::NodeInfoList*, const char* configurationDirectory,
                     xn::ModuleProductionNode** instance, std::string& error) {
  camera::CameraSettings settings;
  if (!camera::ReadSettings(configurationDirectory ? configurationDirectory : "", settings, error)) {
    return XN_STATUS_BAD_PARAM;
  }
  if (settings.weightsFolder == camera::kDefaultWeightsFolder) {
    if (std::string installed = InstalledWeightsFolder(); !installed.empty()) settings.weightsFolder = installed;
  }
  std::unique_ptr<nimodule::CallLog> log = nimodule::OpenCallLog(settings.logFile, error);
  if (!log) return XN_STATUS_BAD_PARAM;
  std::unique_ptr<camera::CameraBodies> bodies = camera::CameraBodies::Create(settings, error);
  if (!bodies) return XN_STATUS_DEVICE_NOT_CONNECTED;
  // A camera's frames come at the output rate and each update takes the newest outcome, so
  // an update never waits for the network; in free run every update takes the next picture.
  const nimodule::Pacing pacing =
      settings.UsesFile() && settings.pacing == camera::Pacing::FreeRun ? nimodule::Pacing::FreeRun
                                                                         : nimodule::Pacing::RealTime;
  auto sensor = std::make_shared<nimodule::Sensor>(pacing, std::move(log), std::move(bodies));
  *instance = new nimodule::DepthGenerator(std::move(sensor), kSensorProperty);
  return XN_STATUS_OK;
}

XnStatus CreateUser(xn::NodeInfoList* neededTrees, const char*,
                    xn::ModuleProductionNode** instance, std::string& error) {
  std::shared_ptr<nimodule::Sensor> sensor;
  camera::CameraBodies* bodies = nullptr;
  const XnStatus status = FindCamera(neededTrees, sensor, bodies, error);
  if (status != XN_STATUS_OK) return status;
  nimodule::UserGeneratorOptions options = UserOptions(bodies->Settings());
  *instance = new nimodule::UserGenerator(std::move(sensor), std::make_unique<camera::CameraFlow>(*bodies),
                                          std::move(options));
  return XN_STATUS_OK;
}

XnStatus CreateImage(xn::NodeInfoList* neededTrees, const char*,
                     xn::ModuleProductionNode** instance, std::string& error) {
  std::shared_ptr<nimodule::Sensor> sensor;
  camera::CameraBodies* bodies = nullptr;
  const XnStatus status = FindCamera(neededTrees, sensor, bodies, error);
  if (status != XN_STATUS_OK) return status;
  *instance = new camera::ImageGenerator(std::move(sensor), *bodies);
  return XN_STATUS_OK;
}

}  // namespace

class ExportedCameraDepth : public nimodule::ExportedNode {
 public:
  ExportedCameraDepth() : ExportedNode({kModule, XN_NODE_TYPE_DEPTH, kDepthName, nullptr}, CreateDepth) {}
};

class ExportedCameraUser : public nimodule::ExportedNode {
 public:
  ExportedCameraUser() : ExportedNode({kModule, XN_NODE_TYPE_USER, kUserName, kDepthName}, CreateUser) {}
};

class ExportedCameraImage : public nimodule::ExportedNode {
 public:
  ExportedCameraImage() : ExportedNode({kModule, XN_NODE_TYPE_IMAGE, kImageName, kDepthName}, CreateImage) {}
};

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(ExportedCameraDepth)
XN_EXPORT_USER(ExportedCameraUser)
XN_EXPORT_IMAGE(ExportedCameraImage)
