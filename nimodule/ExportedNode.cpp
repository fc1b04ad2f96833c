/*
 * Answers OpenNI's questions about one exported node from its identity and leaves the making of it
 * to the factory. GetDescription also supplies the description that enumeration puts in each tree,
 * so the two agree. Create passes on the factory's result and reports each failure it sees through
 * Refuse.
 */
#include "nimodule/ExportedNode.h"

#include <exception>

#include "nimodule/Registration.h"

namespace nimodule {

void ExportedNode::GetDescription(XnProductionNodeDescription* description) {
  Describe(description, identity_.type, identity_.name);
}

XnStatus ExportedNode::EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                                xn::EnumerationErrors* errors) {
  XnProductionNodeDescription description;
  GetDescription(&description);
  if (identity_.builtOnDepth == nullptr) return trees.Add(description, nullptr, nullptr);
  return EnumerateOnDepthGenerators(context, identity_.builtOnDepth, description, trees, errors);
}

XnStatus ExportedNode::Create(xn::Context&, const XnChar*, const XnChar*,
                              xn::NodeInfoList* neededTrees, const XnChar* configurationDirectory,
                              xn::ModuleProductionNode** instance) {
  std::string error;
  try {
    const XnStatus status = factory_(neededTrees, configurationDirectory, instance, error);
    if (status != XN_STATUS_OK) return Refuse(identity_.module, status, error);
    return XN_STATUS_OK;
  } catch (const std::exception& exception) {
    // Turns the exception into a status, so that it does not travel on into OpenNI's code.
    return Refuse(identity_.module, XN_STATUS_ALLOC_FAILED, exception.what());
  }
}

}  // namespace nimodule
