/*
 * Builds BVH text in memory for a fixed small skeleton, so tests can pose it by naming joints and
 * angles. The simpler builders wrap their input in frames and hand it on to SkeletonBvh, which
 * writes all the text. Hierarchy and motion rows both walk kJoints in order, which keeps each
 * column under the channel it belongs to.
 */
#include "replay/testing/TestMotions.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace replay {
namespace {

struct Joint {
  const char* name;
  // Nesting level, 0 for the root. The parent is the nearest earlier row one level up, so LeftArm
  // at 2 hangs from Spine; reordering rows can change parents.
  int depth;
  double x, y, z;
  bool endSite;
};

// In file order; every joint has the three rotation channels, the root also three positions.
const Joint kJoints[] = {
    {"Hips", 0, 0, 0, 0, false},          {"Spine", 1, 0, 10, 0, false},
    {"Neck", 2, 0, 20, 0, false},         {"Head", 3, 0, 5, 0, false},
    {"", 4, 0, 10, 0, true},              {"LeftArm", 2, 15, 18, 0, false},
    {"LeftForeArm", 3, 25, 0, 0, false},  {"LeftHand", 4, 20, 0, 0, false},
    {"RightArm", 2, -15, 18, 0, false},   {"RightForeArm", 3, -25, 0, 0, false},
    {"RightHand", 4, -20, 0, 0, false},   {"LeftUpLeg", 1, 10, 0, 0, false},
    {"LeftLeg", 2, 0, -40, 0, false},     {"LeftFoot", 3, 0, -40, 0, false},
    {"RightUpLeg", 1, -10, 0, 0, false},  {"RightLeg", 2, 0, -40, 0, false},
    {"RightFoot", 3, 0, -40, 0, false},
};

}  // namespace

std::string TPoseBvh(const std::string& turnedJoint, double z, double y, double x) {
  std::vector<JointTurn> turns;
  // An empty name still gives one frame, with every joint unturned.
  if (!turnedJoint.empty()) turns.push_back({turnedJoint, z, y, x});
  return PosesBvh({turns}, 0.0333333);
}

std::string PosesBvh(const std::vector<std::vector<JointTurn>>& frames, double frameSeconds) {
  std::vector<SkeletonFrame> skeletonFrames;
  for (const std::vector<JointTurn>& turns : frames) {
    SkeletonFrame frame;
    frame.turns = turns;
    skeletonFrames.push_back(frame);
  }
  return SkeletonBvh(skeletonFrames, frameSeconds);
}

std::string SkeletonBvh(const std::vector<SkeletonFrame>& frames, double frameSeconds) {
  std::ostringstream text;
  text << "HIERARCHY\n";
  // Count of braces still open. After Head it is 4, so LeftArm at depth 2 first closes Head, then
  // Neck.
  int open = 0;
  for (const Joint& joint : kJoints) {
    for (; open > joint.depth; --open) text << std::string(static_cast<std::size_t>(open - 1) * 2, ' ') << "}\n";
    const std::string indent(static_cast<std::size_t>(joint.depth) * 2, ' ');
    if (joint.endSite) {
      text << indent << "End Site\n" << indent << "{\n" << indent << "  OFFSET " << joint.x << ' '
           << joint.y << ' ' << joint.z << '\n' << indent << "}\n";
      // An end site closes its own brace and has no channels, so the count stays as it is.
      continue;
    }
    text << indent << (joint.depth == 0 ? "ROOT " : "JOINT ") << joint.name << '\n'
         << indent << "{\n" << indent << "  OFFSET " << joint.x << ' ' << joint.y << ' ' << joint.z
         << '\n' << indent << "  CHANNELS "
         << (joint.depth == 0 ? "6 Xposition Yposition Zposition " : "3 ")
         << "Zrotation Yrotation Xrotation\n";
    ++open;
  }
  for (; open > 0; --open) text << std::string(static_cast<std::size_t>(open - 1) * 2, ' ') << "}\n";
  // The stream keeps its default six significant digits, so 1/30 is written as 0.0333333.
  text << "MOTION\nFrames: " << frames.size() << "\nFrame Time: " << frameSeconds << '\n';
  for (const SkeletonFrame& frame : frames) {
    for (const JointTurn& turn : frame.turns) {
      bool known = false;
      for (const Joint& joint : kJoints) known = known || (!joint.endSite && turn.joint == joint.name);
      // Without this a misspelt joint would silently stay unturned.
      if (!known) throw std::invalid_argument("no joint " + turn.joint);
    }
    text << frame.rootX << ' ' << frame.rootY << ' ' << frame.rootZ;
    for (const Joint& joint : kJoints) {
      if (joint.endSite) continue;
      double z = 0, y = 0, x = 0;
      // When a frame names a joint twice, the last turn wins.
      for (const JointTurn& turn : frame.turns) {
        if (turn.joint != joint.name) continue;
        z = turn.z;
        y = turn.y;
        x = turn.x;
      }
      // Must match the Z, Y, X order of the CHANNELS lines.
      text << ' ' << z << ' ' << y << ' ' << x;
    }
    text << '\n';
  }
  return text.str();
}

}  // namespace replay
