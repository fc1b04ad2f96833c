#pragma once
// One node a module exports: its description, the trees it offers (standing alone, or one on each
// of the module's depth generators) and its creation, where a failure or an exception becomes a
// refusal with a message a person sees. A module's registration file derives one class a node,
// naming it and giving its factory, and hands those classes to OpenNI's export macros.
#include <XnModuleCppInterface.h>

#include <string>

namespace nimodule {

struct NodeIdentity {
  const char* module;        // "SorvelinReplay": the prefix of every refusal's message
  XnProductionNodeType type;
  const char* name;          // the node's name under the vendor "Sorvelin"
  const char* builtOnDepth;  // the depth generator's name this node needs, or null for none
};

// Makes the node from OpenNI's needed trees and the module's configuration folder (either may be
// null). On failure it returns the status and says why in error.
using NodeFactory = XnStatus (*)(xn::NodeInfoList* neededTrees, const char* configurationDirectory,
                                 xn::ModuleProductionNode** instance, std::string& error);

class ExportedNode : public xn::ModuleExportedProductionNode {
 public:
  ExportedNode(NodeIdentity identity, NodeFactory factory) : identity_(identity), factory_(factory) {}

  void GetDescription(XnProductionNodeDescription* description) override;
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors* errors) override;
  XnStatus Create(xn::Context& context, const XnChar* instanceName, const XnChar* creationInfo,
                  xn::NodeInfoList* neededTrees, const XnChar* configurationDirectory,
                  xn::ModuleProductionNode** instance) override;
  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }

 private:
  NodeIdentity identity_;
  NodeFactory factory_;
};

}  // namespace nimodule
