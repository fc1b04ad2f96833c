#pragma once
// The pose pipeline's result for one picture in the camera module's landmark form.
#include "camera/Landmarks.h"
#include "pose/PoseFrame.h"

namespace camera {

LandmarkFrame FromPoseFrame(const pose::PoseFrame& frame);

}  // namespace camera
