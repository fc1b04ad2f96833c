#pragma once
// Where the pose tests find the converted networks and their pictures, and the pipeline they
// share, built once.
#include <memory>
#include <string>
#include <vector>

#include "pose/NetworkRunner.h"
#include "pose/PosePipeline.h"

namespace pose_test {

inline const std::string kWeights = SORVELIN_POSE_WEIGHTS;
inline const std::string kGoldenFolder = SORVELIN_POSE_GOLDEN;
inline const std::string kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// A pipeline with the full landmark network, the filter off; fails the test when it cannot load.
std::unique_ptr<pose::PosePipeline> MakePipeline(
    pose::LandmarkModel model = pose::LandmarkModel::Full, bool filter = false,
    std::optional<pose::NetworkBackend> backend = std::nullopt);

// The bytes of a converted network in the weights folder (empty when it cannot be read).
std::string NetworkBytes(const std::string& file);

// A converted network of the weights folder on the back end asked; fails the test when it does
// not load there.
std::unique_ptr<pose::NetworkRunner> LoadRunner(const std::string& file, int inputSize,
                                                const std::vector<std::string>& outputs,
                                                pose::NetworkBackend backend);

// The back ends the networks run on here: OpenCV's always, XNNPACK's where this build and CPU
// have it (a test names the one it leaves out).
std::vector<pose::NetworkBackend> BackendsHere();

}  // namespace pose_test
