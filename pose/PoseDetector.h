#pragma once
// The BlazePose person detector on a whole picture: letterboxed to its 224-pixel square input,
// its 2254 anchors decoded, overlapping detections merged (weighted non-maximum suppression).
#include <array>
#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/dnn/dnn.hpp>

namespace pose {

// A detected person, in picture pixels. keypoints: 0 the hips' midpoint, 1 a point whose
// distance from it is half the body's extent, toward the head; 2 and 3 the same for the upper
// body.
struct Detection {
  float score = 0.0f;
  cv::Rect2f box;
  std::array<cv::Point2f, 4> keypoints{};
};

// The network's anchors: centres in the unit square of its input, stride 8, 16 and 32.
struct Anchor {
  float x, y;
};
std::vector<Anchor> DetectorAnchors();

// Decodes the network's rows (score logit, then box and keypoints in input pixels, relative to
// the anchor) into people: the best row merged with the rows that overlap it, then the best of
// the rest likewise, best first; positions stay in the unit square. Only rows that reach
// minScore count.
std::vector<Detection> DecodeDetections(const float* rows, const std::vector<Anchor>& anchors,
                                        float minScore);

// The best of them; nothing when no row reaches minScore.
std::optional<Detection> DecodeBestDetection(const float* rows, const std::vector<Anchor>& anchors,
                                             float minScore);

class PoseDetector {
 public:
  static constexpr int kInputSize = 224;

  explicit PoseDetector(cv::dnn::Net net);

  // The network's 2254 x 13 rows for an NCHW RGB blob in -1..1 of the input size.
  cv::Mat RunBlob(const cv::Mat& blob);

  // The people in an 8-bit BGR picture who score at least minScore, the most likely first.
  std::vector<Detection> DetectPeople(const cv::Mat& bgr, float minScore);

  // The most likely person, if any.
  std::optional<Detection> Detect(const cv::Mat& bgr, float minScore);

 private:
  cv::dnn::Net net_;
  std::vector<Anchor> anchors_;
  cv::Mat input_;
};

}  // namespace pose
