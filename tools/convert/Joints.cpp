#include "tools/convert/Joints.h"

namespace convert {

namespace {

struct JointInfo {
  std::string_view boneName;
  bool tracked;
  std::string_view description;
};

// In the order of Joint.
constexpr JointInfo kJointInfo[kJointCount] = {
    {"XN_SKEL_HEAD", false, "the head"},
    {"XN_SKEL_NECK", false, "the neck"},
    {"XN_SKEL_TORSO", true, "the lowest spine bone, between the hips and the shoulders"},
    {"XN_SKEL_LEFT_SHOULDER", true, "the left upper arm, which starts at the left shoulder"},
    {"XN_SKEL_LEFT_ELBOW", true, "the left forearm, which starts at the left elbow"},
    {"XN_SKEL_LEFT_HAND", false, "the left hand"},
    {"XN_SKEL_RIGHT_SHOULDER", true, "the right upper arm, which starts at the right shoulder"},
    {"XN_SKEL_RIGHT_ELBOW", true, "the right forearm, which starts at the right elbow"},
    {"XN_SKEL_RIGHT_HAND", false, "the right hand"},
    {"XN_SKEL_LEFT_HIP", true, "the left thigh, which starts at the left hip"},
    {"XN_SKEL_LEFT_KNEE", true, "the left shin, which starts at the left knee"},
    {"XN_SKEL_LEFT_FOOT", false, "the left foot"},
    {"XN_SKEL_RIGHT_HIP", true, "the right thigh, which starts at the right hip"},
    {"XN_SKEL_RIGHT_KNEE", true, "the right shin, which starts at the right knee"},
    {"XN_SKEL_RIGHT_FOOT", false, "the right foot"},
};

const JointInfo& InfoOf(Joint joint) { return kJointInfo[IndexOf(joint)]; }

}  // namespace

const std::array<Joint, kJointCount> kAllJoints = {
    Joint::Head,     Joint::Neck,          Joint::Torso,      Joint::LeftShoulder, Joint::LeftElbow,
    Joint::LeftHand, Joint::RightShoulder, Joint::RightElbow, Joint::RightHand,    Joint::LeftHip,
    Joint::LeftKnee, Joint::LeftFoot,      Joint::RightHip,   Joint::RightKnee,    Joint::RightFoot,
};

std::string_view JointBoneName(Joint joint) { return InfoOf(joint).boneName; }

std::optional<Joint> JointFromBoneName(std::string_view name) {
  for (Joint joint : kAllJoints) {
    if (JointBoneName(joint) == name) return joint;
  }
  return std::nullopt;
}

bool IsTrackedJoint(Joint joint) { return InfoOf(joint).tracked; }

std::string_view JointDescription(Joint joint) { return InfoOf(joint).description; }

}  // namespace convert
