#pragma once
// Regions of interest as BlazePose builds them, and the mapping between a region's crop and the
// picture. Points are picture pixels, continuous (the top-left pixel's corner is 0, 0).
#include <opencv2/core/types.hpp>

#include "pose/PoseFrame.h"

namespace pose {

// The square region around a person given the body's centre (the hips' midpoint) and a point
// whose distance from it is half the body's extent and whose direction is the body's up: the
// square is 2.5 times that distance on a side, turned so that the body stands upright in it.
Region RegionFromAlignment(cv::Point2f center, cv::Point2f scalePoint);

// The picture point that a point of the region's crop shows; the crop is cropSize a side.
cv::Point2f CropToPicture(const Region& region, float cropSize, cv::Point2f cropPoint);

// The 2x3 matrix that takes a pixel index of the crop to the pixel index of the picture it
// samples (for cv::warpAffine with WARP_INVERSE_MAP).
cv::Matx23f CropSamplingMatrix(const Region& region, int cropSize);

// A world landmark turned by the region's rotation, so it is upright in the picture's frame.
WorldLandmark RotateWorld(const Region& region, WorldLandmark landmark);

}  // namespace pose
