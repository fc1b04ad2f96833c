// The replay module's entry points: a depth generator and a user generator built on it, from the
// module shell, with the motion as the body source and the script as the user flow. This is the
// one file that includes OpenNI's registration glue.
#include <XnModuleCppRegistratration.h>

#include <algorithm>
#include <memory>
#include <string>

#include "nimodule/DepthGenerator.h"
#include "nimodule/ExportedNode.h"
#include "nimodule/Registration.h"
#include "nimodule/Sensor.h"
#include "nimodule/UserGenerator.h"
#include "replay/ReplayBodies.h"
#include "replay/Settings.h"
#include "replay/UserFlow.h"

namespace {

constexpr const char* kModule = "SorvelinReplay";
constexpr const char* kDepthName = "ReplayDepth";
constexpr const char* kUserName = "ReplayUser";
// The private property through which the user generator finds its depth generator's sensor.
constexpr const char* kSensorProperty = "SorvelinReplay.Sensor";

nimodule::UserGeneratorOptions UserOptions(const replay::ReplaySettings& settings) {
  nimodule::UserGeneratorOptions options;
  options.claimsSkeleton = settings.claimsSkeleton;
  options.claimsPoseDetection = settings.claimsPoseDetection;
  if (!settings.calibrationPose.empty()) options.poseNames.push_back(settings.calibrationPose);
  if (settings.poseName != settings.calibrationPose) options.poseNames.push_back(settings.poseName);
  options.calibrationPose = settings.calibrationPose;
  options.needPoseForCalibration = true;
  std::copy(std::begin(settings.positionConfidence), std::end(settings.positionConfidence),
            options.positionConfidence);
  std::copy(std::begin(settings.orientationConfidence), std::end(settings.orientationConfidence),
            options.orientationConfidence);
  return options;
}

XnStatus CreateDepth(xn::NodeInfoList*, const char* configurationDirectory,
                     xn::ModuleProductionNode** instance, std::string& error) {
  replay::ReplaySettings settings;
  if (!replay::ReadSettings(configurationDirectory ? configurationDirectory : "", settings,
                            error)) {
    return XN_STATUS_BAD_PARAM;
  }
  std::unique_ptr<nimodule::CallLog> log = nimodule::OpenCallLog(settings.logFile, error);
  if (!log) return XN_STATUS_BAD_PARAM;
  std::unique_ptr<replay::ReplayBodies> bodies = replay::ReplayBodies::Create(settings, error);
  if (!bodies) return XN_STATUS_CORRUPT_FILE;
  const nimodule::Pacing pacing = settings.pacing == replay::Pacing::FreeRun
                                      ? nimodule::Pacing::FreeRun
                                      : nimodule::Pacing::RealTime;
  auto sensor = std::make_shared<nimodule::Sensor>(pacing, std::move(log), std::move(bodies));
  *instance = new nimodule::DepthGenerator(std::move(sensor), kSensorProperty);
  return XN_STATUS_OK;
}

// The user generator sees what the replay depth generator it is built on sees.
XnStatus CreateUser(xn::NodeInfoList* neededTrees, const char*,
                    xn::ModuleProductionNode** instance, std::string& error) {
  std::shared_ptr<nimodule::Sensor> sensor;
  const XnStatus status = nimodule::FindSensor(neededTrees, kSensorProperty, sensor, error);
  if (status != XN_STATUS_OK) return status;
  // The settings the depth generator was made with; they outlive the flow, which the user
  // generator drops before its share of the sensor.
  const auto& bodies = dynamic_cast<const replay::ReplayBodies&>(sensor->Source());
  const replay::ReplaySettings& settings = bodies.Settings();
  *instance = new nimodule::UserGenerator(std::move(sensor),
                                          std::make_unique<replay::ScriptedFlow>(settings),
                                          UserOptions(settings));
  return XN_STATUS_OK;
}

}  // namespace

class ExportedReplayDepth : public nimodule::ExportedNode {
 public:
  ExportedReplayDepth()
      : ExportedNode({kModule, XN_NODE_TYPE_DEPTH, kDepthName, nullptr}, CreateDepth) {}
};

class ExportedReplayUser : public nimodule::ExportedNode {
 public:
  ExportedReplayUser()
      : ExportedNode({kModule, XN_NODE_TYPE_USER, kUserName, kDepthName}, CreateUser) {}
};

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(ExportedReplayDepth)
XN_EXPORT_USER(ExportedReplayUser)
