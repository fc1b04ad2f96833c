/*
 * Parses mapping text into a list of joint and bone pairs, then looks those bones up in a loaded
 * scene. Parsing needs no scene, so each entry carries its line number for the messages of the
 * later lookup. Both steps stop at the first fault and leave what they had done by then: earlier
 * entries in out, earlier joints set.
 */
#include "tools/convert/JointMap.h"

#include <array>

namespace convert {

namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string LineTag(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

bool ParseJointMap(std::string_view text, std::vector<MappedJoint>& out, std::string& error) {
  out.clear();
  // The line each joint was first mapped on; 0 means not yet, which works because line numbers
  // start at 1.
  std::array<int, kJointCount> firstLine{};
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;

    // The first '=' splits the line, so a bone name may hold more of them: "XN_SKEL_NECK = a=b"
    // names the bone "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = LineTag(lineNumber) + "expected 'XN_SKEL_NAME = source bone'";
      return false;
    }
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view bone = Trimmed(line.substr(equals + 1));
    const std::optional<Joint> joint = JointFromBoneName(name);
    if (!joint) {
      error = LineTag(lineNumber) + "'" + std::string(name) +
              "' is not a joint name (XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, ...)";
      return false;
    }
    if (bone.empty()) {
      error = LineTag(lineNumber) + std::string(name) + " names no source bone";
      return false;
    }
    int& first = firstLine[static_cast<std::size_t>(IndexOf(*joint))];
    if (first != 0) {
      error = LineTag(lineNumber) + std::string(name) + " is mapped twice (first on line " +
              std::to_string(first) + ")";
      return false;
    }
    first = lineNumber;
    out.push_back({*joint, std::string(bone), lineNumber});
  }
  return true;
}

bool ApplyJointMap(const std::vector<MappedJoint>& map, const SourceScene& scene,
                   JointNodes& joints, std::string& error) {
  for (const MappedJoint& entry : map) {
    const int node = scene.FindNode(entry.bone);
    if (node < 0) {
      error = LineTag(entry.line) + "the model has no bone named '" + entry.bone + "' (for " +
              std::string(JointBoneName(entry.joint)) + ")";
      return false;
    }
    // Overwrites what the joint held. FindJointsByName fills only joints still at -1, so a mapping
    // applied before it is kept.
    joints[entry.joint] = node;
  }
  return true;
}

}  // namespace convert
