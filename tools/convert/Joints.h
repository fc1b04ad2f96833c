#pragma once
// The fifteen joints as bones of a converted model. The nine that drive a model must be found in
// every source; the head, neck, hands and feet are named when found.
#include <array>
#include <string_view>

#include "body/Joints.h"

namespace convert {

using body::IndexOf;
using body::Joint;
using body::JointBoneName;
using body::JointFromBoneName;
using body::kAllJoints;
using body::kJointCount;

// Which source bone a joint stands for, in words, for messages ("the left forearm, which starts
// at the left elbow").
std::string_view JointDescription(Joint joint);

// The source node of each joint, -1 where none.
struct JointNodes {
  std::array<int, kJointCount> nodes;

  JointNodes() { nodes.fill(-1); }
  int operator[](Joint joint) const { return nodes[static_cast<std::size_t>(IndexOf(joint))]; }
  int& operator[](Joint joint) { return nodes[static_cast<std::size_t>(IndexOf(joint))]; }
};

}  // namespace convert
