#pragma once
// Draws what the pipeline found over the picture it looked at.
#include <opencv2/core/mat.hpp>

#include "pose/PoseFrame.h"

namespace pose {

// The picture as 8-bit BGR with the region, the bones and the landmarks drawn on it: the
// person's left in orange, right in blue, landmarks likely hidden hollow.
cv::Mat DrawOverlay(const cv::Mat& picture, const PoseFrame& pose);

}  // namespace pose
