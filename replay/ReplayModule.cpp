// The replay module's entry points: a depth generator and a user generator built on it, from the
// module shell, with the motion as the body source and the script as the user flow. This is the
// one file that includes OpenNI's registration glue.
#include <XnModuleCppRegistratration.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "nimodule/DepthGenerator.h"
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

XnStatus Refuse(XnStatus status, const std::string& message) {
  return nimodule::Refuse(kModule, status, message);
}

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

}  // namespace

class ExportedReplayDepth : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override {
    nimodule::Describe(description, XN_NODE_TYPE_DEPTH, kDepthName);
  }

  XnStatus EnumerateProductionTrees(xn::Context&, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors*) override {
    XnProductionNodeDescription description;
    GetDescription(&description);
    return trees.Add(description, nullptr, nullptr);
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList*,
                  const XnChar* configurationDirectory,
                  xn::ModuleProductionNode** instance) override {
    try {
      replay::ReplaySettings settings;
      std::string error;
      if (!replay::ReadSettings(configurationDirectory ? configurationDirectory : "", settings,
                                error)) {
        return Refuse(XN_STATUS_BAD_PARAM, error);
      }
      auto log = std::make_unique<nimodule::CallLog>();
      std::string reason;
      if (!settings.logFile.empty() && !log->Open(settings.logFile, reason)) {
        return Refuse(XN_STATUS_BAD_PARAM, settings.logFile + ": the log file " + reason);
      }
      std::unique_ptr<replay::ReplayBodies> bodies = replay::ReplayBodies::Create(settings, error);
      if (!bodies) return Refuse(XN_STATUS_CORRUPT_FILE, error);
      const nimodule::Pacing pacing = settings.pacing == replay::Pacing::FreeRun
                                          ? nimodule::Pacing::FreeRun
                                          : nimodule::Pacing::RealTime;
      auto sensor = std::make_shared<nimodule::Sensor>(pacing, std::move(log), std::move(bodies));
      *instance = new nimodule::DepthGenerator(std::move(sensor), kSensorProperty);
      return XN_STATUS_OK;
    } catch (const std::exception& exception) {
      return Refuse(XN_STATUS_ALLOC_FAILED, exception.what());
    }
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

class ExportedReplayUser : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override {
    nimodule::Describe(description, XN_NODE_TYPE_USER, kUserName);
  }

  // The user generator sees what the replay depth generator it is built on sees.
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors* errors) override {
    XnProductionNodeDescription description;
    GetDescription(&description);
    return nimodule::EnumerateOnDepthGenerators(context, kDepthName, description, trees, errors);
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* neededTrees,
                  const XnChar*, xn::ModuleProductionNode** instance) override {
    try {
      std::shared_ptr<nimodule::Sensor> sensor;
      std::string error;
      const XnStatus status = nimodule::FindSensor(neededTrees, kSensorProperty, sensor, error);
      if (status != XN_STATUS_OK) return Refuse(status, error);
      // The settings the depth generator was made with; they outlive the flow, which the user
      // generator drops before its share of the sensor.
      const auto& bodies = dynamic_cast<const replay::ReplayBodies&>(sensor->Source());
      const replay::ReplaySettings& settings = bodies.Settings();
      *instance = new nimodule::UserGenerator(std::move(sensor),
                                              std::make_unique<replay::ScriptedFlow>(settings),
                                              UserOptions(settings));
      return XN_STATUS_OK;
    } catch (const std::exception& exception) {
      return Refuse(XN_STATUS_ALLOC_FAILED, exception.what());
    }
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(ExportedReplayDepth)
XN_EXPORT_USER(ExportedReplayUser)
