/*
 * Keeps one phrase a joint for messages, looked up by the joint's index, so the table must stay in
 * the order of the Joint values.
 */
#include "tools/convert/Joints.h"

namespace convert {

namespace {

// In the order of the joint table.
constexpr std::string_view kDescriptions[kJointCount] = {
    "the head",
    "the neck",
    "the lowest spine bone, between the hips and the shoulders",
    "the left upper arm, which starts at the left shoulder",
    "the left forearm, which starts at the left elbow",
    "the left hand",
    "the right upper arm, which starts at the right shoulder",
    "the right forearm, which starts at the right elbow",
    "the right hand",
    "the left thigh, which starts at the left hip",
    "the left shin, which starts at the left knee",
    "the left foot",
    "the right thigh, which starts at the right hip",
    "the right shin, which starts at the right knee",
    "the right foot",
};

}  // namespace

// The view points at static text and stays valid for the whole run. The index is not checked.
std::string_view JointDescription(Joint joint) { return kDescriptions[IndexOf(joint)]; }

}  // namespace convert
