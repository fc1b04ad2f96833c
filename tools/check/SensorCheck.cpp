/*
 * Checks the sensor setup from OpenNI's registry file up to a session that opens. CheckSensor
 * stops when the registry file is missing or OpenNI does not start; after other faults it goes on,
 * so one run can report several. The depth and user checks share one context and get their nodes
 * through Offered, which also reports the modules that failed. That context is released before
 * CheckSession opens and closes a session.
 */
#include "tools/check/SensorCheck.h"

#include <XnOpenNI.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/SafeFile.h"
#include "tracking/SensorSession.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemRegistry = "/var/lib/ni/modules.xml";

// This deleter and the three below let unique_ptr give OpenNI's objects back on every way out of a
// function.
struct ContextRelease {
  void operator()(XnContext* context) const { xnContextRelease(context); }
};
struct NodeListFree {
  void operator()(XnNodeInfoList* list) const { xnNodeInfoListFree(list); }
};
struct ErrorsFree {
  void operator()(XnEnumerationErrors* errors) const { xnEnumerationErrorsFree(errors); }
};
// OpenNI's XnNodeHandle is a pointer to XnInternalNodeData, so that is the type the unique_ptr
// below is given.
struct NodeRelease {
  void operator()(XnInternalNodeData* node) const { xnProductionNodeRelease(node); }
};
using ContextHandle = std::unique_ptr<XnContext, ContextRelease>;
using NodeListHandle = std::unique_ptr<XnNodeInfoList, NodeListFree>;
using ErrorsHandle = std::unique_ptr<XnEnumerationErrors, ErrorsFree>;
using NodeHandle = std::unique_ptr<XnInternalNodeData, NodeRelease>;

std::string StatusText(XnStatus status) {
  return std::string(xnGetStatusString(status)) + " (" + std::to_string(status) + ")";
}

std::string NodeName(const XnProductionNodeDescription& description) {
  return std::string(description.strVendor) + "/" + description.strName;
}

// The module paths a registry lists: the path attribute of every Module element.
std::vector<std::string> ListedModules(const fs::path& registry) {
  constexpr std::size_t kLargestRegistryBytes = 1024 * 1024;
  // If no bytes come back, the list stays empty and CheckRegistry reports that no module is
  // listed.
  const std::string xml = ReadRegularFile(registry.string(), kLargestRegistryBytes).bytes;
  std::vector<std::string> modules;
  // This is a text search, not an XML parse, so a tag such as <Modules> matches too. Its '>' comes
  // before the next path attribute, and the test against end skips it.
  for (std::size_t at = xml.find("<Module"); at != std::string::npos;
       at = xml.find("<Module", at + 1)) {
    const std::size_t end = xml.find('>', at);
    const std::size_t path = xml.find("path=\"", at);
    if (path == std::string::npos || path > end) continue;
    // 6 is the length of path=" with its quote, so start is the first character of the value:
    // <Module path="/a/b.so"/> gives /a/b.so.
    const std::size_t start = path + 6;
    modules.push_back(xml.substr(start, xml.find('"', start) - start));
  }
  return modules;
}

// False means there is no registry file, and CheckSensor stops. An empty list or a missing module
// is a fault too, but returns true, so OpenNI is still tried.
bool CheckRegistry(CheckReport& report) {
  const char* installPath = std::getenv("OPEN_NI_INSTALL_PATH");
  // A variable that is set but empty counts as not set, and the system's registry is used.
  const bool own = installPath != nullptr && *installPath != '\0';
  // The variable is a prefix: /opt/ni leads to /opt/ni/var/lib/ni/modules.xml.
  const fs::path registry = own ? fs::path(installPath) / "var/lib/ni/modules.xml"
                                : fs::path(kSystemRegistry);
  const std::string origin = own ? " (from OPEN_NI_INSTALL_PATH)" : " (the system's)";
  std::error_code error;
  if (!fs::is_regular_file(registry, error)) {
    report.Fault("registry", "no OpenNI registry at " + registry.string() + origin);
    return false;
  }
  const std::vector<std::string> modules = ListedModules(registry);
  if (modules.empty()) {
    report.Fault("registry", registry.string() + origin + " lists no module");
    return true;
  }
  report.Pass("registry", registry.string() + origin + ": " + std::to_string(modules.size()) +
                              (modules.size() == 1 ? " module" : " modules"));
  // The count above is of listed modules, whether or not they exist; each missing one then adds
  // its own fault.
  for (const std::string& module : modules) {
    if (!fs::exists(module, error)) {
      report.Fault("registry", "the listed module is missing: " + module);
    }
  }
  return true;
}

// The offered nodes of one type, or an empty list; the modules that failed to offer one are
// reported as faults of their own.
NodeListHandle Offered(XnContext* context, XnProductionNodeType type, const char* subject,
                       CheckReport& report) {
  XnEnumerationErrors* rawErrors = nullptr;
  xnEnumerationErrorsAllocate(&rawErrors);
  const ErrorsHandle errors(rawErrors);
  XnNodeInfoList* rawList = nullptr;
  const XnStatus status = xnEnumerateProductionTrees(context, type, nullptr, &rawList, rawErrors);
  // Taken over before the status is looked at, so a list that came with a failure is freed as
  // well.
  NodeListHandle list(rawList);
  // Read whatever the status is, because one module can fail while another offers a node.
  for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(rawErrors);
       xnEnumerationErrorsIteratorIsValid(it); it = xnEnumerationErrorsGetNext(it)) {
    report.Fault(subject, NodeName(*xnEnumerationErrorsGetCurrentDescription(it)) +
                              " is listed but fails: " +
                              StatusText(xnEnumerationErrorsGetCurrentError(it)));
  }
  // Callers treat the empty handle as nothing offered.
  if (status != XN_STATUS_OK) list.reset();
  return list;
}

void CheckDepthGenerators(XnContext* context, CheckReport& report) {
  const NodeListHandle list = Offered(context, XN_NODE_TYPE_DEPTH, "depth", report);
  std::string names;
  if (list) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list.get());
         xnNodeInfoListIteratorIsValid(it); it = xnNodeInfoListGetNext(it)) {
      names += (names.empty() ? "" : ", ") +
               NodeName(*xnNodeInfoGetDescription(xnNodeInfoListGetCurrent(it)));
    }
  }
  // True for an empty handle as well as for a list without nodes.
  if (names.empty()) {
    report.Fault("depth", "no depth generator is offered");
  } else {
    report.Pass("depth", "offered: " + names);
  }
}

// "with User::Skeleton and User::PoseDetection", or what it lacks; true when it has both.
bool DescribeCapabilities(XnContext* context, XnNodeInfo* info, std::string& text) {
  XnNodeHandle rawNode = nullptr;
  const XnStatus status = xnCreateProductionTree(context, info, &rawNode);
  if (status != XN_STATUS_OK) {
    text = "cannot be created: " + StatusText(status);
    return false;
  }
  // Owned from here on, so the node is released on return and does not outlive the check.
  const NodeHandle node(rawNode);
  const bool skeleton = xnIsCapabilitySupported(rawNode, XN_CAPABILITY_SKELETON);
  const bool pose = xnIsCapabilitySupported(rawNode, XN_CAPABILITY_POSE_DETECTION);
  if (skeleton && pose) {
    text = "with " XN_CAPABILITY_SKELETON " and " XN_CAPABILITY_POSE_DETECTION;
  } else if (skeleton || pose) {
    // Exactly one capability is there, so the other one is named: a node with the skeleton reads
    // "lacks User::PoseDetection".
    text = std::string("lacks ") +
           (skeleton ? XN_CAPABILITY_POSE_DETECTION : XN_CAPABILITY_SKELETON);
  } else {
    text = "lacks " XN_CAPABILITY_SKELETON " and " XN_CAPABILITY_POSE_DETECTION;
  }
  return skeleton && pose;
}

// Judges the generators together: one with both capabilities is enough to make each line a pass,
// even a line that tells of a lack. If none has both, each line is a fault. The lines are
// therefore held back until the loop has seen all the nodes.
void CheckUserGenerators(XnContext* context, CheckReport& report) {
  const NodeListHandle list = Offered(context, XN_NODE_TYPE_USER, "user", report);
  int offered = 0;
  bool usable = false;
  std::vector<std::string> lines;
  if (list) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list.get());
         xnNodeInfoListIteratorIsValid(it); it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      std::string capabilities;
      // The call stands to the left of ||, so it runs for each node. With usable first, the nodes
      // after a usable one would not be asked and would have no text.
      usable = DescribeCapabilities(context, info, capabilities) || usable;
      lines.push_back(NodeName(*xnNodeInfoGetDescription(info)) + " " + capabilities);
      ++offered;
    }
  }
  if (offered == 0) {
    report.Fault("user", "no user generator is offered");
    return;
  }
  for (const std::string& line : lines) {
    if (usable) {
      report.Pass("user", line);
    } else {
      report.Fault("user", line);
    }
  }
}

void CheckSession(CheckReport& report) {
  // Closed at once, whatever the outcome, because just the status is wanted.
  const std::int32_t status = OpenSensorSession();
  CloseSensorSession();
  if (status == 0) {
    report.Pass("sensor", "the session opens and generates");
  } else if (status == -1) {
    report.Fault("sensor", "the session does not open: the user generator it gets lacks a "
                           "capability");
  } else {
    report.Fault("sensor", "the session does not open: " +
                               StatusText(static_cast<XnStatus>(status)));
  }
}

}  // namespace

void CheckSensor(CheckReport& report) {
  if (!CheckRegistry(report)) return;
  XnContext* rawContext = nullptr;
  const XnStatus status = xnInit(&rawContext);
  if (status != XN_STATUS_OK) {
    report.Fault("sensor", "OpenNI does not start: " + StatusText(status));
    return;
  }
  {
    // The node lists are freed inside the two checks, so they are gone before the context they
    // came from.
    const ContextHandle context(rawContext);
    CheckDepthGenerators(rawContext, report);
    CheckUserGenerators(rawContext, report);
  }
  CheckSession(report);
}
