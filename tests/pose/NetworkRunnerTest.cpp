// Which back end runs the networks, the fallback to OpenCV, and the reader of the converted
// files that the XNNPACK graph is built from.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "pose/LandmarkNetwork.h"
#include "pose/NetworkRunner.h"
#include "pose/OnnxGraph.h"
#include "pose/PoseDetector.h"
#include "tests/pose/PoseTestSetup.h"

namespace {

const std::string kFull = pose::LandmarkFileName(pose::LandmarkModel::Full);
const std::string kSmallNetwork = SORVELIN_SMALL_NETWORK;

TEST(NetworkBackend, XnnpackOnlyWhereBuiltInAndTheCpuRunsIt) {
  // One false flag of the three is enough to give OpenCv, whichever it is; the reason string is
  // left empty because only the flags vary here.
  const struct {
    bool built, cpu, wanted;
    pose::NetworkBackend expected;
  } kCases[] = {{true, true, true, pose::NetworkBackend::Xnnpack},
                {true, false, true, pose::NetworkBackend::OpenCv},
                {false, true, true, pose::NetworkBackend::OpenCv},
                {false, false, true, pose::NetworkBackend::OpenCv},
                {true, true, false, pose::NetworkBackend::OpenCv}};
  for (const auto& test : kCases) {
    SCOPED_TRACE(std::to_string(test.built) + " " + std::to_string(test.cpu) + " " + std::to_string(test.wanted));
    EXPECT_EQ(pose::ChooseBackend({test.built, test.cpu, test.wanted, ""}), test.expected);
  }
  const pose::FastPathSupport here = pose::FastPathHere();
  // Holds on any machine, since it compares the two sides with each other: a reason is given
  // exactly when at least one of the three flags is false.
  EXPECT_EQ(here.why.empty(), here.built && here.cpu && here.wanted) << here.why;
}

TEST(NetworkBackend, AskingForOpenCvInTheEnvironmentTurnsXnnpackOff) {
  ::setenv("SORVELIN_POSE_BACKEND", "opencv", 1);
  // This call and the pipeline's construction both have to come while the variable is set, or they
  // would not see the same request.
  const pose::FastPathSupport asked = pose::FastPathHere();
  auto pipeline = pose_test::MakePipeline();
  ::unsetenv("SORVELIN_POSE_BACKEND");
  // The checks wait until the variable is unset again: a failing ASSERT returns from the test at
  // once and would otherwise leave it set for later tests in this process.
  EXPECT_FALSE(asked.wanted);
  EXPECT_FALSE(asked.why.empty());
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline->Backend(), pose::NetworkBackend::OpenCv);
  EXPECT_EQ(pipeline->FallbackReason(), asked.why);
}

TEST(NetworkRunner, ANetworkXnnpackCannotTakeRunsOnOpenCv) {
  // At 100 pixels the full network's last reshape no longer fits; OpenCV reads it all the same.
  std::string error, fallback;
  // Falling back is a success, not an error: a runner still comes back, on the other back end, and
  // the cause arrives in fallback. Backend() is therefore the way to tell what really runs.
  std::unique_ptr<pose::NetworkRunner> runner =
      pose::LoadNetworkRunner(pose_test::NetworkBytes(kFull), kFull, 100, pose::LandmarkNetwork::OutputNames(),
                              pose::NetworkBackend::Xnnpack, error, &fallback);
  ASSERT_NE(runner, nullptr) << error;
  EXPECT_EQ(runner->Backend(), pose::NetworkBackend::OpenCv);
  EXPECT_FALSE(fallback.empty());
}

TEST(NetworkRunner, EveryOperationTheConverterWritesGivesWhatOpenCvGives) {
  // A 32-pixel network of convolution, ReLU6, depthwise convolution, addition, max pooling,
  // channel padding, bilinear resizing, sigmoid, the NHWC output and a concatenation.
  std::ifstream in(kSmallNetwork, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened gives an empty string, so this stops the test before the loader
  // sees it.
  ASSERT_FALSE(bytes.empty());
  cv::Mat blob(std::vector<int>{1, 3, 32, 32}, CV_32F);
  // The fixed seed gives the same blob on each run, and it is filled once, before the loop, so the
  // back ends are compared on identical input.
  cv::RNG(3).fill(blob, cv::RNG::UNIFORM, -1.0, 1.0);
  std::vector<cv::Mat> outputs;
  for (const pose::NetworkBackend backend : pose_test::BackendsHere()) {
    SCOPED_TRACE(pose::BackendName(backend));
    std::string error;
    std::unique_ptr<pose::NetworkRunner> runner =
        pose::LoadNetworkRunner(bytes, kSmallNetwork, 32, {"out"}, backend, error);
    ASSERT_NE(runner, nullptr) << error;
    // Without this a silent fallback would compare OpenCV with itself below and pass.
    ASSERT_EQ(runner->Backend(), backend);
    const std::vector<cv::Mat>* out = runner->RunBlob(blob);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->at(0).total(), 4096u);
    // Flattened to one row, so the outputs can be compared by value whatever their shapes. The
    // clone gives outputs its own copy, independent of the runner, which is destroyed at the end
    // of each pass.
    outputs.push_back(out->at(0).reshape(1, 1).clone());
  }
  // With a single back end there is nothing to compare, and the test only shows that the network
  // loads and runs.
  if (outputs.size() == 2) {
    EXPECT_LE(cv::norm(outputs[0], outputs[1], cv::NORM_INF), 1e-5);
  }
}

TEST(NetworkRunner, BothBackEndsFindTheFootballer) {
  const cv::Mat messi = cv::imread(pose_test::kMessi);
  ASSERT_FALSE(messi.empty());
  std::vector<pose::PoseFrame> frames;
  for (const pose::NetworkBackend backend : pose_test::BackendsHere()) {
    SCOPED_TRACE(pose::BackendName(backend));
    auto pipeline = pose_test::MakePipeline(pose::LandmarkModel::Full, false, backend);
    ASSERT_TRUE(pipeline);
    EXPECT_EQ(pipeline->Backend(), backend);
    frames.push_back(pipeline->Process(messi, 0.0));
    // Stops at the first back end that finds nobody, so the comparison below never uses landmarks
    // of an empty result.
    ASSERT_TRUE(frames.back().found);
  }
  // Where both run, they agree to well under a pixel on the whole pipeline (the detector's
  // rounding moves the crop a little, and the landmarks with it).
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // The first back end's frame is the reference for the others; with only one frame the outer
    // loop does not run at all.
    for (int j = 0; j < pose::kLandmarkCount; ++j) {
      EXPECT_NEAR(frames[i].landmarks[j].x, frames[0].landmarks[j].x, 0.5f) << j;
      EXPECT_NEAR(frames[i].landmarks[j].y, frames[0].landmarks[j].y, 0.5f) << j;
    }
  }
  // No back end is named this time, so the pipeline has to make the same choice, and give the same
  // reason, as the functions tested above.
  auto chosen = pose_test::MakePipeline();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->Backend(), pose::ChooseBackend(pose::FastPathHere()));
  EXPECT_EQ(chosen->FallbackReason(), pose::FastPathHere().why);
}

TEST(OnnxGraph, ReadsTheConvertedNetwork) {
  std::string error;
  const std::optional<pose::onnx::Graph> graph = pose::onnx::ReadGraph(pose_test::NetworkBytes(kFull), error);
  ASSERT_TRUE(graph) << error;
  EXPECT_EQ(graph->inputs, std::vector<std::string>{"input"});
  EXPECT_EQ(graph->outputs, pose::LandmarkNetwork::OutputNames());
  // Every node's inputs are the graph's input, a constant or an earlier node's output.
  std::set<std::string> known(graph->inputs.begin(), graph->inputs.end());
  // The order of the nodes matters: a node's outputs become known only after its own inputs are
  // checked, so one that reads its own output or a later node's fails here.
  for (const pose::onnx::Node& node : graph->nodes) {
    for (const std::string& input : node.inputs) {
      EXPECT_TRUE(known.count(input) || graph->constants.count(input)) << node.opType << " " << input;
    }
    known.insert(node.outputs.begin(), node.outputs.end());
  }
  const pose::onnx::Node& first = graph->nodes.front();
  ASSERT_EQ(first.opType, "Conv");
  // A Conv node's second input is its weights, laid out as output channels, input channels per
  // group, height, width. The 3 below is thus the colour channels of the input picture.
  const pose::onnx::Tensor& weights = graph->constants.at(first.inputs[1]);
  ASSERT_EQ(weights.dims.size(), 4u);
  EXPECT_EQ(weights.dims[1], 3);
  // Shows that the values were read in full and not just the shape: dims of 24, 3, 5, 5, for
  // instance, would need 1800 floats.
  EXPECT_EQ(weights.floats.size(),
            static_cast<std::size_t>(weights.dims[0] * weights.dims[1] * weights.dims[2] * weights.dims[3]));
}

TEST(OnnxGraph, RefusesBytesThatAreNotAWholeModel) {
  const std::string whole = pose_test::NetworkBytes(pose::kDetectorFileName);
  // Makes sure the cuts below are real ones: 10 bytes, half and one byte short are then three
  // different, incomplete parts of the model.
  ASSERT_GT(whole.size(), 1000u);
  std::string noise(4096, '\0');
  // The matrix is only a header over the string's own buffer, so filling it writes the noise
  // straight into the string. The upper bound is exclusive, which gives bytes from 0 to 255.
  cv::RNG(7).fill(cv::Mat(1, static_cast<int>(noise.size()), CV_8U, noise.data()), cv::RNG::UNIFORM, 0, 256);
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"nothing", ""},
      {"cut after 10 bytes", whole.substr(0, 10)},
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"text", "not a network\n"},
      {"noise", noise},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    std::string error;
    // Refusal is an empty optional, and it has to come with a message in error.
    EXPECT_FALSE(pose::onnx::ReadGraph(test.bytes, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
