/*
 * Describes nodes, reports refusals and links user generators to depth generators. Enumeration
 * records a depth generator as the needed node of each user tree; at creation FindSensor takes
 * that node from the list and asks it for its sensor.
 */
#include "nimodule/Registration.h"

#include <cstdio>

namespace nimodule {

void Describe(XnProductionNodeDescription* description, XnProductionNodeType type,
              const char* name) {
  description->Type = type;
  // Cuts a text that is too long and still ends it with a null.
  std::snprintf(description->strVendor, sizeof(description->strVendor), "%s", kVendor);
  std::snprintf(description->strName, sizeof(description->strName), "%s", name);
  description->Version = {1, 0, 0, 0};
}

XnStatus Refuse(const char* module, XnStatus status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", module, message.c_str());
  return status;
}

XnStatus EnumerateOnDepthGenerators(xn::Context& context, const char* depthName,
                                    XnProductionNodeDescription& user,
                                    xn::NodeInfoList& trees, xn::EnumerationErrors* errors) {
  xn::Query query;
  query.SetVendor(kVendor);
  query.SetName(depthName);
  xn::NodeInfoList depthTrees;
  XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, &query, depthTrees, errors);
  if (status != XN_STATUS_OK) return status;
  for (xn::NodeInfoList::Iterator it = depthTrees.Begin(); it != depthTrees.End(); ++it) {
    // A fresh list for each pass, so that each user tree needs exactly one depth generator.
    xn::NodeInfoList needed;
    status = needed.AddNodeFromAnotherList(it);
    if (status == XN_STATUS_OK) status = trees.Add(user, nullptr, &needed);
    if (status != XN_STATUS_OK) return status;
  }
  return XN_STATUS_OK;
}

XnStatus FindSensor(xn::NodeInfoList* neededTrees, const char* sensorProperty,
                    std::shared_ptr<Sensor>& sensor, std::string& error) {
  if (neededTrees == nullptr || neededTrees->IsEmpty()) {
    error = "the user generator needs a depth generator";
    return XN_STATUS_MISSING_NEEDED_TREE;
  }
  xn::NodeInfo depthInfo = *neededTrees->Begin();
  xn::ProductionNode depth;
  XnStatus status = depthInfo.GetInstance(depth);
  if (status != XN_STATUS_OK) {
    error = "the depth generator has no instance";
    return status;
  }
  const std::shared_ptr<Sensor>* shared = nullptr;
  // The size is that of a pointer, which is what DepthGenerator::GetGeneralProperty checks for
  // before it writes the address into shared.
  status = xnGetGeneralProperty(depth.GetHandle(), sensorProperty, sizeof(shared), &shared);
  if (status != XN_STATUS_OK || shared == nullptr) {
    error = "the depth generator is not one of this module's";
    return XN_STATUS_MISSING_NEEDED_TREE;
  }
  // Copying makes the caller a co-owner, so the sensor can outlive the depth generator it came
  // from.
  sensor = *shared;
  return XN_STATUS_OK;
}

}  // namespace nimodule
