/*
 * Samples a rotated region of a picture into a square crop, runs the landmark network on it and
 * decodes the outputs with the same region, so that the landmarks land back in the picture. A
 * failed run reaches the decoder as empty matrices, which the size checks turn into a result with
 * pose flag 0.
 */
#include "pose/LandmarkNetwork.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "pose/PoseGeometry.h"

namespace pose {

namespace {

float Sigmoid(float logit) { return 1.0f / (1.0f + std::exp(-logit)); }

// The indices follow the order of OutputNames, so the two must change together. The matrices
// returned share the runner's data rather than copy it.
RawLandmarkOutputs Raw(const std::vector<cv::Mat>* outputs) {
  if (!outputs || outputs->size() != 3) return {};
  return {(*outputs)[0], (*outputs)[1], (*outputs)[2]};
}

}  // namespace

const std::vector<std::string>& LandmarkNetwork::OutputNames() {
  static const std::vector<std::string> names = {"landmarks", "pose_flag", "world"};
  return names;
}

LandmarkNetwork::LandmarkNetwork(std::unique_ptr<NetworkRunner> runner) : runner_(std::move(runner)) {}

NetworkBackend LandmarkNetwork::Backend() const { return runner_->Backend(); }

RawLandmarkOutputs LandmarkNetwork::RunBlob(const cv::Mat& blob) { return Raw(runner_->RunBlob(blob)); }

LandmarkResult LandmarkNetwork::Run(const cv::Mat& bgr, const Region& region) {
  // Outside the picture the crop repeats its edge pixels, as the network was trained.
  cv::warpAffine(bgr, crop_, CropSamplingMatrix(region, kInputSize), {kInputSize, kInputSize},
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  const RawLandmarkOutputs raw = Raw(runner_->Run(crop_, 1.0f / 255.0f, 0.0f));

  LandmarkResult result;
  // An empty matrix has a total of 0 and fails here, before any pointer is read.
  if (raw.landmarks.total() != 5 * kNetworkLandmarkCount || raw.poseFlag.total() != 1 ||
      raw.world.total() < 3 * kLandmarkCount) {
    return result;
  }
  result.poseFlag = raw.poseFlag.ptr<float>()[0];
  const float* values = raw.landmarks.ptr<float>();
  constexpr auto size = static_cast<float>(kInputSize);
  for (int i = 0; i < kNetworkLandmarkCount; ++i) {
    const float* v = values + 5 * i;
    const cv::Point2f p = CropToPicture(region, size, {v[0], v[1]});
    // Depth is scaled like x and y: v[2] = 64 in a region 512 wide gives 64 / 256 * 512 = 128.
    result.landmarks[i] = {p.x, p.y, v[2] / size * region.width, Sigmoid(v[3]), Sigmoid(v[4])};
  }
  const float* world = raw.world.ptr<float>();
  for (int i = 0; i < kLandmarkCount; ++i) {
    result.world[i] = RotateWorld(region, {world[3 * i], world[3 * i + 1], world[3 * i + 2]});
  }
  return result;
}

}  // namespace pose
