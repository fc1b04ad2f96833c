// The OpenNI module's entry points: a depth generator and a user generator built on it. This is
// the one file that includes OpenNI's registration glue.
#include <XnModuleCppRegistratration.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "replay/ReplayDepthGenerator.h"
#include "replay/ReplayScene.h"
#include "replay/ReplayUserGenerator.h"
#include "replay/Settings.h"

namespace {

constexpr const char* kVendor = "Sorvelin";
constexpr const char* kDepthName = "ReplayDepth";
constexpr const char* kUserName = "ReplayUser";

void Describe(XnProductionNodeDescription* description, XnProductionNodeType type,
              const char* name) {
  description->Type = type;
  std::snprintf(description->strVendor, sizeof(description->strVendor), "%s", kVendor);
  std::snprintf(description->strName, sizeof(description->strName), "%s", name);
  description->Version = {1, 0, 0, 0};
}

// A node that cannot be created says why where a person running the program sees it.
XnStatus Refuse(XnStatus status, const std::string& message) {
  std::fprintf(stderr, "SorvelinReplay: %s\n", message.c_str());
  return status;
}

}  // namespace

class ExportedReplayDepth : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override {
    Describe(description, XN_NODE_TYPE_DEPTH, kDepthName);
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
      replay::SceneError failure = replay::SceneError::None;
      std::shared_ptr<replay::ReplayScene> scene =
          replay::ReplayScene::Create(settings, error, failure);
      if (!scene) {
        return Refuse(failure == replay::SceneError::MotionFile ? XN_STATUS_CORRUPT_FILE
                                                                : XN_STATUS_BAD_PARAM,
                      error);
      }
      *instance = new replay::ReplayDepthGenerator(std::move(scene));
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
    Describe(description, XN_NODE_TYPE_USER, kUserName);
  }

  // One tree on each replay depth generator, existing or possible: the user generator sees
  // what that depth generator sees.
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors* errors) override {
    xn::Query query;
    query.SetVendor(kVendor);
    query.SetName(kDepthName);
    xn::NodeInfoList depthTrees;
    XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, &query, depthTrees, errors);
    if (status != XN_STATUS_OK) return status;
    XnProductionNodeDescription description;
    GetDescription(&description);
    for (xn::NodeInfoList::Iterator it = depthTrees.Begin(); it != depthTrees.End(); ++it) {
      xn::NodeInfoList needed;
      status = needed.AddNodeFromAnotherList(it);
      if (status == XN_STATUS_OK) status = trees.Add(description, nullptr, &needed);
      if (status != XN_STATUS_OK) return status;
    }
    return XN_STATUS_OK;
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* neededTrees,
                  const XnChar*, xn::ModuleProductionNode** instance) override {
    try {
      if (neededTrees == nullptr || neededTrees->IsEmpty()) {
        return Refuse(XN_STATUS_MISSING_NEEDED_TREE, "the user generator needs a depth generator");
      }
      xn::NodeInfo depthInfo = *neededTrees->Begin();
      xn::ProductionNode depth;
      XnStatus status = depthInfo.GetInstance(depth);
      if (status != XN_STATUS_OK) return status;
      const std::shared_ptr<replay::ReplayScene>* scene = nullptr;
      status = xnGetGeneralProperty(depth.GetHandle(), replay::kScenePropertyName, sizeof(scene),
                                    &scene);
      if (status != XN_STATUS_OK || scene == nullptr) {
        return Refuse(XN_STATUS_MISSING_NEEDED_TREE, "the depth generator is not a replay one");
      }
      *instance = new replay::ReplayUserGenerator(*scene);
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
