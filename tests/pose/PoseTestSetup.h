#pragma once
// Where the pose tests find the converted networks and their pictures, and the pipeline they
// share, built once.
#include <memory>
#include <string>

#include "pose/PosePipeline.h"

namespace pose_test {

inline const std::string kWeights = SORVELIN_POSE_WEIGHTS;
inline const std::string kGoldenFolder = SORVELIN_POSE_GOLDEN;
inline const std::string kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// A pipeline with the full landmark network, the filter off; fails the test when it cannot load.
std::unique_ptr<pose::PosePipeline> MakePipeline(
    pose::LandmarkModel model = pose::LandmarkModel::Full, bool filter = false);

}  // namespace pose_test
