#pragma once
// The fifteen joints of OpenNI's full-body skeleton, in one table for the modules and the tools:
// their OpenNI values, the names settings files and converted models use, their sides, parents
// and twins. Each user derives the order or subset that is its own job from this table.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace body {

// In OpenNI's own order of the full profile; the table below follows it.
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
inline constexpr int kJointCount = 15;

// The user's own side: Left is the user's left.
enum class Side { Middle, Left, Right };

struct JointInfo {
  Joint joint;
  int openNiJoint;                // its XnSkeletonJoint value
  std::string_view settingsName;  // "left_shoulder"
  std::string_view boneName;      // the bone of a converted model, "XN_SKEL_LEFT_SHOULDER"
  Side side;
  Joint parent;   // toward the torso; the torso, the root, is its own parent
  Joint twin;     // the same joint on the other side; a joint of the middle is its own twin
  bool drivesModel;  // one of the nine whose orientation turns a model's bone
};

inline constexpr std::array<JointInfo, kJointCount> kJoints = {{
    {Joint::Head, 1, "head", "XN_SKEL_HEAD", Side::Middle, Joint::Neck, Joint::Head, false},
    {Joint::Neck, 2, "neck", "XN_SKEL_NECK", Side::Middle, Joint::Torso, Joint::Neck, false},
    {Joint::Torso, 3, "torso", "XN_SKEL_TORSO", Side::Middle, Joint::Torso, Joint::Torso, true},
    {Joint::LeftShoulder, 6, "left_shoulder", "XN_SKEL_LEFT_SHOULDER", Side::Left, Joint::Torso,
     Joint::RightShoulder, true},
    {Joint::LeftElbow, 7, "left_elbow", "XN_SKEL_LEFT_ELBOW", Side::Left, Joint::LeftShoulder,
     Joint::RightElbow, true},
    {Joint::LeftHand, 9, "left_hand", "XN_SKEL_LEFT_HAND", Side::Left, Joint::LeftElbow,
     Joint::RightHand, false},
    {Joint::RightShoulder, 12, "right_shoulder", "XN_SKEL_RIGHT_SHOULDER", Side::Right,
     Joint::Torso, Joint::LeftShoulder, true},
    {Joint::RightElbow, 13, "right_elbow", "XN_SKEL_RIGHT_ELBOW", Side::Right,
     Joint::RightShoulder, Joint::LeftElbow, true},
    {Joint::RightHand, 15, "right_hand", "XN_SKEL_RIGHT_HAND", Side::Right, Joint::RightElbow,
     Joint::LeftHand, false},
    {Joint::LeftHip, 17, "left_hip", "XN_SKEL_LEFT_HIP", Side::Left, Joint::Torso,
     Joint::RightHip, true},
    {Joint::LeftKnee, 18, "left_knee", "XN_SKEL_LEFT_KNEE", Side::Left, Joint::LeftHip,
     Joint::RightKnee, true},
    {Joint::LeftFoot, 20, "left_foot", "XN_SKEL_LEFT_FOOT", Side::Left, Joint::LeftKnee,
     Joint::RightFoot, false},
    {Joint::RightHip, 21, "right_hip", "XN_SKEL_RIGHT_HIP", Side::Right, Joint::Torso,
     Joint::LeftHip, true},
    {Joint::RightKnee, 22, "right_knee", "XN_SKEL_RIGHT_KNEE", Side::Right, Joint::RightHip,
     Joint::LeftKnee, true},
    {Joint::RightFoot, 24, "right_foot", "XN_SKEL_RIGHT_FOOT", Side::Right, Joint::RightKnee,
     Joint::LeftFoot, false},
}};

constexpr int IndexOf(Joint joint) { return static_cast<int>(joint); }
constexpr const JointInfo& InfoOf(Joint joint) { return kJoints[static_cast<std::size_t>(IndexOf(joint))]; }

constexpr int OpenNiJoint(Joint joint) { return InfoOf(joint).openNiJoint; }
constexpr std::string_view JointSettingsName(Joint joint) { return InfoOf(joint).settingsName; }
constexpr std::string_view JointBoneName(Joint joint) { return InfoOf(joint).boneName; }
constexpr Side SideOf(Joint joint) { return InfoOf(joint).side; }
constexpr Joint ParentOf(Joint joint) { return InfoOf(joint).parent; }
constexpr Joint TwinOf(Joint joint) { return InfoOf(joint).twin; }
constexpr bool DrivesModel(Joint joint) { return InfoOf(joint).drivesModel; }

// Every joint, in the table's order.
inline constexpr std::array<Joint, kJointCount> kAllJoints = [] {
  std::array<Joint, kJointCount> joints{};
  for (std::size_t i = 0; i < joints.size(); ++i) joints[i] = kJoints[i].joint;
  return joints;
}();

// The joint with this bone name, OpenNI value or settings name, exactly; none otherwise.
constexpr std::optional<Joint> JointFromBoneName(std::string_view name) {
  for (const JointInfo& info : kJoints) {
    if (info.boneName == name) return info.joint;
  }
  return std::nullopt;
}
constexpr std::optional<Joint> JointFromOpenNi(int openNiJoint) {
  for (const JointInfo& info : kJoints) {
    if (info.openNiJoint == openNiJoint) return info.joint;
  }
  return std::nullopt;
}
constexpr std::optional<Joint> JointFromSettingsName(std::string_view name) {
  for (const JointInfo& info : kJoints) {
    if (info.settingsName == name) return info.joint;
  }
  return std::nullopt;
}

// The table's own promises, checked where it is written.
constexpr bool TableIsConsistent() {
  for (std::size_t i = 0; i < kJoints.size(); ++i) {
    const JointInfo& info = kJoints[i];
    if (IndexOf(info.joint) != static_cast<int>(i)) return false;
    if (TwinOf(info.twin) != info.joint) return false;
    const bool middle = info.side == Side::Middle;
    if (middle != (info.twin == info.joint)) return false;
    if (!middle && SideOf(info.twin) == info.side) return false;
    if (info.joint != Joint::Torso && info.parent == info.joint) return false;
  }
  return ParentOf(Joint::Torso) == Joint::Torso;
}
static_assert(TableIsConsistent());

}  // namespace body
