/*
 * Constant tables that name each body landmark and list the pairs to join with a line. Both are
 * tied together by position: a bone holds two indices into the names, so {11, 13} runs from
 * left_shoulder to left_elbow, and reordering the names would break the bones.
 */
#pragma once
// Names of the body's landmarks and the bones that join them, for reports and drawings.
#include <array>
#include <utility>

#include "pose/PoseFrame.h"

namespace pose {

inline constexpr std::array<const char*, kLandmarkCount> kLandmarkNames = {
    "nose", "left_eye_inner", "left_eye", "left_eye_outer", "right_eye_inner", "right_eye",
    "right_eye_outer", "left_ear", "right_ear", "mouth_left", "mouth_right", "left_shoulder",
    "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_pinky",
    "right_pinky", "left_index", "right_index", "left_thumb", "right_thumb", "left_hip",
    "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle", "left_heel",
    "right_heel", "left_foot_index", "right_foot_index"};

// The face, the mouth and the body are separate groups: no pair links 0-8, 9-10 and 11-32 with
// each other.
inline constexpr std::array<std::pair<int, int>, 35> kBones = {{
    {0, 1}, {1, 2}, {2, 3}, {3, 7}, {0, 4}, {4, 5}, {5, 6}, {6, 8}, {9, 10},
    {11, 12}, {11, 13}, {13, 15}, {15, 17}, {15, 19}, {15, 21}, {17, 19},
    {12, 14}, {14, 16}, {16, 18}, {16, 20}, {16, 22}, {18, 20},
    {11, 23}, {12, 24}, {23, 24}, {23, 25}, {24, 26}, {25, 27}, {26, 28},
    {27, 29}, {28, 30}, {29, 31}, {30, 32}, {27, 31}, {28, 32}}};

}  // namespace pose
