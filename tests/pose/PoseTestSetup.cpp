/*
 * Loads the converted networks for the pose tests, as a whole pipeline or as a single runner on a
 * chosen back end. A load that fails is recorded as a test failure and yields null, so callers
 * must check the pointer before using it. BackendsHere supplies the back ends worth asking
 * LoadRunner for.
 */
#include "tests/pose/PoseTestSetup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

namespace pose_test {

std::unique_ptr<pose::PosePipeline> MakePipeline(pose::LandmarkModel model, bool filter,
                                                 std::optional<pose::NetworkBackend> backend) {
  pose::PipelineSettings settings;
  settings.model = model;
  settings.filter.enabled = filter;
  settings.backend = backend;
  std::string error;
  std::unique_ptr<pose::PosePipeline> pipeline =
      pose::PosePipeline::Create(kWeights, settings, error);
  EXPECT_NE(pipeline, nullptr) << error;
  return pipeline;
}

std::string NetworkBytes(const std::string& file) {
  std::ifstream in(kWeights + "/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<pose::NetworkRunner> LoadRunner(const std::string& file, int inputSize,
                                                const std::vector<std::string>& outputs,
                                                pose::NetworkBackend backend) {
  std::string error, fallback;
  std::unique_ptr<pose::NetworkRunner> runner =
      pose::LoadNetworkRunner(NetworkBytes(file), file, inputSize, outputs, backend, error, &fallback);
  EXPECT_NE(runner, nullptr) << error;
  if (runner) {
    EXPECT_EQ(runner->Backend(), backend) << "fell back: " << fallback;
  }
  // A runner that fell back to another back end is dropped, so OpenCV's results cannot pass for
  // XNNPACK's. The move is written out because a local inside a conditional expression is not
  // moved by itself.
  return runner && runner->Backend() == backend ? std::move(runner) : nullptr;
}

std::vector<pose::NetworkBackend> BackendsHere() {
  const pose::FastPathSupport support = pose::FastPathHere();
  if (pose::ChooseBackend(support) == pose::NetworkBackend::OpenCv) {
    std::cout << "XNNPACK left out: " << support.why << "\n";
    return {pose::NetworkBackend::OpenCv};
  }
  return {pose::NetworkBackend::Xnnpack, pose::NetworkBackend::OpenCv};
}

}  // namespace pose_test
