#pragma once
// The parts of a module's node registration that every module of ours shares: describing a node,
// refusing to create one with a message where a person sees it, offering a user generator on
// each of the module's depth generators, and finding the sensor of the depth generator a user
// generator is built on. A module's one registration file (the one that includes OpenNI's
// XnModuleCppRegistratration.h) builds its exported nodes from these.
#include <XnModuleCppInterface.h>

#include <memory>
#include <string>

#include "nimodule/Sensor.h"

namespace nimodule {

inline constexpr const char* kVendor = "Sorvelin";

void Describe(XnProductionNodeDescription* description, XnProductionNodeType type,
              const char* name);

// Prints "<module>: <message>" on standard error and returns status.
XnStatus Refuse(const char* module, XnStatus status, const std::string& message);

// One user generator tree on each depth generator of ours with this name, existing or possible.
XnStatus EnumerateOnDepthGenerators(xn::Context& context, const char* depthName,
                                    XnProductionNodeDescription& user,
                                    xn::NodeInfoList& trees, xn::EnumerationErrors* errors);

// The sensor of the depth generator a user generator needs, through the depth generator's
// private property. Fails with XN_STATUS_MISSING_NEEDED_TREE and a message.
XnStatus FindSensor(xn::NodeInfoList* neededTrees, const char* sensorProperty,
                    std::shared_ptr<Sensor>& sensor, std::string& error);

}  // namespace nimodule
