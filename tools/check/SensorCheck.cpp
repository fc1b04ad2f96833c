/*
 * Walks through the OpenNI installation in the order in which one part relies on another: the
 * registry file, starting OpenNI, the depth and user generators on offer, and last the program's
 * own sensor session. A missing registry or a failed start ends the check, while a fault in a
 * later step lets the following steps run. Calls that may make a module speak are wrapped in a
 * ModuleMessages, whose lines go through FailureText into the fault they explain. OpenNI's objects
 * are held by unique_ptr types with deleters of their own, so early returns release them too.
 */
#include "tools/check/SensorCheck.h"

#include <XnOpenNI.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/SafeFile.h"
#include "tools/check/ModuleMessages.h"
#include "tracking/SensorSession.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemRegistry = "/var/lib/ni/modules.xml";

struct ContextRelease {
  void operator()(XnContext* context) const { xnContextRelease(context); }
};
// unique_ptr does not call its deleter on null, so a list that OpenNI never filled in needs no
// test.
struct NodeListFree {
  void operator()(XnNodeInfoList* list) const { xnNodeInfoListFree(list); }
};
struct ErrorsFree {
  void operator()(XnEnumerationErrors* errors) const { xnEnumerationErrorsFree(errors); }
};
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

// Why a step failed: the module's own words when it gave some, with OpenNI's status after them.
std::string FailureText(XnStatus status, const std::vector<std::string>& moduleLines) {
  if (moduleLines.empty()) return StatusText(status);
  return JoinedMessages(moduleLines) + " (" + StatusText(status) + ")";
}

// Appends to out the UTF-8 form of a code point.
void AppendUtf8(unsigned long point, std::string& out) {
  // The ranges give one to four bytes; U+00E9, for instance, falls in the second and becomes 0xC3
  // 0xA9. Points above 0x10FFFF have to be kept out by the caller.
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// An attribute value as OpenNI's XML reader hands it on: the five named entities and character
// references replaced; anything else after '&' stays as written.
std::string DecodedAttribute(std::string_view raw) {
  constexpr std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  std::size_t at = 0;
  while (at < raw.size()) {
    if (raw[at] != '&') {
      text += raw[at++];
      continue;
    }
    bool replaced = false;
    for (const auto& [entity, character] : kNamed) {
      if (raw.substr(at, entity.size()) == entity) {
        text += character;
        // Moves past the whole entity, so replaced text is not scanned again: an escaped ampersand
        // followed by "lt;" yields those four characters and not '<'.
        at += entity.size();
        replaced = true;
        break;
      }
    }
    const std::size_t end = raw.find(';', at);
    if (!replaced && raw.substr(at, 2) == "&#" && end != std::string_view::npos) {
      const bool hex = raw.substr(at, 3) == "&#x";
      // For "&#x41;" at 0, end is 5 and the two characters from 3 are the digits; read in base 16
      // they give 65, an 'A'.
      const std::string digits(raw.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)));
      char* parsed = nullptr;
      const unsigned long point = std::strtoul(digits.c_str(), &parsed, hex ? 16 : 10);
      // strtoul has to consume all of digits, and zero or a point past the Unicode range is
      // refused. "&#12x;" therefore stays as written.
      if (!digits.empty() && *parsed == '\0' && point > 0 && point <= 0x10FFFF) {
        AppendUtf8(point, text);
        at = end + 1;
        replaced = true;
      }
    }
    // Copies the '&' alone and moves on by one, so that an unknown entity passes through as
    // ordinary characters and the loop still advances.
    if (!replaced) text += raw[at++];
  }
  return text;
}

std::string NodeName(const XnProductionNodeDescription& description) {
  return std::string(description.strVendor) + "/" + description.strName;
}

// The module paths a registry lists: the path attribute of every Module element, decoded.
std::vector<std::string> ListedModules(const fs::path& registry) {
  constexpr std::size_t kLargestRegistryBytes = 1024 * 1024;
  const std::string xml = ReadRegularFile(registry.string(), kLargestRegistryBytes).bytes;
  std::vector<std::string> modules;
  for (std::size_t at = xml.find("<Module"); at != std::string::npos;
       at = xml.find("<Module", at + 1)) {
    const std::size_t end = xml.find('>', at);
    const std::size_t path = xml.find("path=\"", at);
    // The search also stops at tags that merely begin alike, such as "<Modules>". The next path
    // attribute then lies beyond the tag's '>' and belongs to another element, so the tag is
    // passed over.
    if (path == std::string::npos || path > end) continue;
    const std::size_t start = path + 6;
    modules.push_back(DecodedAttribute(
        std::string_view(xml).substr(start, xml.find('"', start) - start)));
  }
  return modules;
}

bool CheckRegistry(CheckReport& report) {
  const char* installPath = std::getenv("OPEN_NI_INSTALL_PATH");
  // An empty variable counts as unset and leads to the system's registry.
  const bool own = installPath != nullptr && *installPath != '\0';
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
    // A registry that lists nothing is a fault but still gives true, so CheckSensor goes on; false
    // is kept for a missing file.
    return true;
  }
  report.Pass("registry", registry.string() + origin + ": " + std::to_string(modules.size()) +
                              (modules.size() == 1 ? " module" : " modules"));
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
  ModuleMessages messages;
  const XnStatus status = xnEnumerateProductionTrees(context, type, nullptr, &rawList, rawErrors);
  // The lines belong to the whole enumeration and not to one module: when two fail, the fault of
  // each carries them all.
  const std::vector<std::string> said = messages.Finish();
  NodeListHandle list(rawList);
  for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(rawErrors);
       xnEnumerationErrorsIteratorIsValid(it); it = xnEnumerationErrorsGetNext(it)) {
    report.Fault(subject, NodeName(*xnEnumerationErrorsGetCurrentDescription(it)) +
                              " is listed but fails: " +
                              FailureText(xnEnumerationErrorsGetCurrentError(it), said));
  }
  // Callers test the list for null, so a failed enumeration counts as offering nothing. The errors
  // of single modules have been reported by then.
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
  if (names.empty()) {
    report.Fault("depth", "no depth generator is offered");
  } else {
    report.Pass("depth", "offered: " + names);
  }
}

// "with User::Skeleton and User::PoseDetection", or what it lacks; true when it has both.
bool DescribeCapabilities(XnContext* context, XnNodeInfo* info, std::string& text) {
  XnNodeHandle rawNode = nullptr;
  ModuleMessages messages;
  const XnStatus status = xnCreateProductionTree(context, info, &rawNode);
  const std::vector<std::string> said = messages.Finish();
  if (status != XN_STATUS_OK) {
    text = "cannot be created: " + FailureText(status, said);
    return false;
  }
  // Releases the node on return; it is created just to be asked for its capabilities.
  const NodeHandle node(rawNode);
  const bool skeleton = xnIsCapabilitySupported(rawNode, XN_CAPABILITY_SKELETON);
  const bool pose = xnIsCapabilitySupported(rawNode, XN_CAPABILITY_POSE_DETECTION);
  if (skeleton && pose) {
    text = "with " XN_CAPABILITY_SKELETON " and " XN_CAPABILITY_POSE_DETECTION;
  } else if (skeleton || pose) {
    // Exactly one capability is missing here, so having the skeleton means that pose detection is
    // the one to name.
    text = std::string("lacks ") +
           (skeleton ? XN_CAPABILITY_POSE_DETECTION : XN_CAPABILITY_SKELETON);
  } else {
    text = "lacks " XN_CAPABILITY_SKELETON " and " XN_CAPABILITY_POSE_DETECTION;
  }
  return skeleton && pose;
}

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
      // The call stands to the left of || so that it runs for every generator. The other way
      // round, it would be skipped after the first usable one and leave capabilities empty.
      usable = DescribeCapabilities(context, info, capabilities) || usable;
      lines.push_back(NodeName(*xnNodeInfoGetDescription(info)) + " " + capabilities);
      ++offered;
    }
  }
  if (offered == 0) {
    report.Fault("user", "no user generator is offered");
    return;
  }
  // The lines wait until all generators have been looked at, because one usable generator is
  // enough. If the first lacks pose detection and the second has both, both lines are passes; if
  // neither has both, both are faults.
  for (const std::string& line : lines) {
    if (usable) {
      report.Pass("user", line);
    } else {
      report.Fault("user", line);
    }
  }
}

void CheckSession(CheckReport& report) {
  ModuleMessages messages;
  const std::int32_t status = OpenSensorSession();
  // Called whether or not the session opened, and before Finish(), so that messages written while
  // closing are captured as well.
  CloseSensorSession();
  const std::vector<std::string> said = messages.Finish();
  if (status == 0) {
    report.Pass("sensor", "the session opens and generates");
  } else if (status == -1) {
    report.Fault("sensor", "the session does not open: the user generator it gets lacks a "
                           "capability");
  } else if (!said.empty() && report.Mentions(JoinedMessages(said))) {
    // The same module may have spoken during an earlier step. When the report already holds its
    // words, this fault points back to them and adds just the status.
    report.Fault("sensor", "the session does not open, for the reason above (" +
                               StatusText(static_cast<XnStatus>(status)) + ")");
  } else {
    report.Fault("sensor", "the session does not open: " +
                               FailureText(static_cast<XnStatus>(status), said));
  }
}

}  // namespace

void CheckSensor(CheckReport& report) {
  if (!CheckRegistry(report)) return;
  XnContext* rawContext = nullptr;
  ModuleMessages messages;
  const XnStatus status = xnInit(&rawContext);
  const std::vector<std::string> said = messages.Finish();
  if (status != XN_STATUS_OK) {
    report.Fault("sensor", "OpenNI does not start: " + FailureText(status, said));
    return;
  }
  // OpenNI has started, so whatever was said meanwhile is no fault and is kept as notes.
  for (const std::string& line : said) report.Note("sensor", line);
  {
    // The inner block releases this context before CheckSession runs, so the session opens without
    // a second context of the check beside it. The lists and nodes are local to the two calls and
    // are gone before the context.
    const ContextHandle context(rawContext);
    CheckDepthGenerators(rawContext, report);
    CheckUserGenerators(rawContext, report);
  }
  CheckSession(report);
}
