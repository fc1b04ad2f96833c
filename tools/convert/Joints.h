#pragma once
// The fifteen joints of OpenNI's skeleton as bones of a converted model. The nine that tracking
// drives must be found in every source; the head, neck, hands and feet are named when found.
#include <array>
#include <optional>
#include <string_view>

namespace convert {

enum class Joint {
  Head,
  Neck,
  Torso,
  LeftShoulder,
  LeftElbow,
  LeftHand,
  RightShoulder,
  RightElbow,
  RightHand,
  LeftHip,
  LeftKnee,
  LeftFoot,
  RightHip,
  RightKnee,
  RightFoot,
};

constexpr int kJointCount = 15;

constexpr int IndexOf(Joint joint) { return static_cast<int>(joint); }

// Every joint, in the order above.
extern const std::array<Joint, kJointCount> kAllJoints;

// The bone name a converted model gives the joint, for example "XN_SKEL_LEFT_ELBOW".
std::string_view JointBoneName(Joint joint);

// The joint whose bone name this is, exactly; none otherwise.
std::optional<Joint> JointFromBoneName(std::string_view name);

// The nine joints whose orientations drive a model.
bool IsTrackedJoint(Joint joint);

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
