/*
 * Finds people in a picture: DetectPeople fits it into the network's square input, runs the
 * network, has DecodeDetections merge the raw rows into people in unit coordinates, and maps these
 * back to picture pixels. Row i of the output belongs to anchor i, so the order in which
 * DetectorAnchors builds its list is part of the contract. People come most likely first, which is
 * why Detect and DecodeBestDetection simply take the front. The network and the input blob are
 * members changed by a detection, so calls on one detector must not run at the same time.
 */
#include "pose/PoseDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace pose {

namespace {

// For an input side of 224 the anchors add up as 28 x 28 x 2 + 14 x 14 x 2 + 7 x 7 x 6 = 2254.
constexpr int kAnchorCount = 2254;
constexpr int kRowValues = 13;  // score, box (4), keypoints (4 x 2)
constexpr float kMergeOverlap = 0.3f;
constexpr float kScoreClip = 100.0f;

float Sigmoid(float logit) {
  return 1.0f / (1.0f + std::exp(-std::clamp(logit, -kScoreClip, kScoreClip)));
}

// Shared area over joint area: two 10x10 boxes shifted by 5 share 50 of 150, a third, which is
// above kMergeOverlap. Two boxes without area give 0 instead of a division by zero.
float Overlap(const cv::Rect2f& a, const cv::Rect2f& b) {
  const float common = (a & b).area();
  const float all = a.area() + b.area() - common;
  return all > 0.0f ? common / all : 0.0f;
}

// Positions are offsets from the anchor in input pixels, while width and height are plain lengths.
// With a side of 224, an offset of 56 from an anchor at 0.5 gives 0.75.
Detection DecodeRow(const float* row, Anchor anchor) {
  constexpr auto size = static_cast<float>(PoseDetector::kInputSize);
  Detection detection;
  detection.score = Sigmoid(row[0]);
  const float centerX = row[1] / size + anchor.x;
  const float centerY = row[2] / size + anchor.y;
  const float width = row[3] / size;
  const float height = row[4] / size;
  detection.box = {centerX - width / 2.0f, centerY - height / 2.0f, width, height};
  for (int k = 0; k < 4; ++k) {
    detection.keypoints[k] = {row[5 + 2 * k] / size + anchor.x, row[6 + 2 * k] / size + anchor.y};
  }
  return detection;
}

}  // namespace

std::vector<Anchor> DetectorAnchors() {
  // Five layers of strides 8, 16, 32, 32, 32, two anchors each at every cell; the layers that
  // share a stride share cells, so a stride-32 cell holds six.
  struct Level {
    int stride, anchorsPerCell;
  };
  constexpr Level kLevels[] = {{8, 2}, {16, 2}, {32, 6}};
  std::vector<Anchor> anchors;
  anchors.reserve(kAnchorCount);
  for (const Level& level : kLevels) {
    const int cells = (PoseDetector::kInputSize + level.stride - 1) / level.stride;
    for (int y = 0; y < cells; ++y) {
      for (int x = 0; x < cells; ++x) {
        for (int a = 0; a < level.anchorsPerCell; ++a) {
          // The cell's centre in unit coordinates: of 7 cells the first lies at 0.5 / 7, about
          // 0.071. The anchors of one cell are all the same point.
          anchors.push_back({(static_cast<float>(x) + 0.5f) / static_cast<float>(cells),
                             (static_cast<float>(y) + 0.5f) / static_cast<float>(cells)});
        }
      }
    }
  }
  return anchors;
}

std::vector<Detection> DecodeDetections(const float* rows, const std::vector<Anchor>& anchors,
                                        float minScore) {
  std::vector<Detection> candidates;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const float* row = rows + i * kRowValues;
    if (Sigmoid(row[0]) >= minScore) candidates.push_back(DecodeRow(row, anchors[i]));
  }
  // The merging below needs this order: whichever candidate is not yet merged is then the best one
  // left and leads the next person.
  std::sort(candidates.begin(), candidates.end(),
            [](const Detection& a, const Detection& b) { return a.score > b.score; });
  std::vector<Detection> people;
  std::vector<bool> merged(candidates.size(), false);
  for (std::size_t b = 0; b < candidates.size(); ++b) {
    if (merged[b]) continue;
    const Detection& best = candidates[b];
    // The best detection's place is the score-weighted mean of all that overlap it.
    Detection person = best;
    float weights = 0.0f;
    cv::Point2f corner(0.0f, 0.0f), extent(0.0f, 0.0f);
    std::array<cv::Point2f, 4> keypoints{};
    for (std::size_t c = b; c < candidates.size(); ++c) {
      const Detection& candidate = candidates[c];
      // Overlap is measured against the best box itself, not the running mean, so a group cannot
      // drift along a chain of boxes. Starting at b counts the best one in as well.
      if (merged[c] || Overlap(candidate.box, best.box) <= kMergeOverlap) continue;
      merged[c] = true;
      weights += candidate.score;
      // Scores 0.9 and 0.6 with left edges 0.2 and 0.3 give (0.18 + 0.18) / 1.5 = 0.24. The
      // person's score stays that of the best.
      corner += candidate.score * candidate.box.tl();
      extent += candidate.score * cv::Point2f(candidate.box.width, candidate.box.height);
      for (int k = 0; k < 4; ++k) keypoints[k] += candidate.score * candidate.keypoints[k];
    }
    // A best box without area overlaps nothing, not even itself; the weights stay 0 and it is kept
    // as it was.
    if (weights > 0.0f) {
      person.box = {corner / weights, cv::Size2f(extent.x / weights, extent.y / weights)};
      for (int k = 0; k < 4; ++k) person.keypoints[k] = keypoints[k] / weights;
    }
    people.push_back(person);
  }
  return people;
}

std::optional<Detection> DecodeBestDetection(const float* rows, const std::vector<Anchor>& anchors,
                                             float minScore) {
  std::vector<Detection> people = DecodeDetections(rows, anchors, minScore);
  if (people.empty()) return std::nullopt;
  return people.front();
}

PoseDetector::PoseDetector(cv::dnn::Net net) : net_(std::move(net)), anchors_(DetectorAnchors()) {}

cv::Mat PoseDetector::RunBlob(const cv::Mat& blob) {
  net_.setInput(blob);
  return net_.forward();
}

std::optional<Detection> PoseDetector::Detect(const cv::Mat& bgr, float minScore) {
  std::vector<Detection> people = DetectPeople(bgr, minScore);
  if (people.empty()) return std::nullopt;
  return people.front();
}

std::vector<Detection> PoseDetector::DetectPeople(const cv::Mat& bgr, float minScore) {
  // Letterboxed: the picture scaled whole into the square, centred, with black around it.
  const int longSide = std::max(bgr.cols, bgr.rows);
  // With a side of 224, 1920x1080 becomes 224x126 with 49 rows of black above and below. The clamp
  // keeps the short side of a very narrow picture at 1 or more.
  const double scale = static_cast<double>(kInputSize) / longSide;
  const int width = std::clamp(static_cast<int>(std::lround(bgr.cols * scale)), 1, kInputSize);
  const int height = std::clamp(static_cast<int>(std::lround(bgr.rows * scale)), 1, kInputSize);
  cv::Mat scaled;
  cv::resize(bgr, scaled, {width, height}, 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  const int left = (kInputSize - width) / 2;
  const int top = (kInputSize - height) / 2;
  cv::Mat square;
  // Bottom and right take what is left over, so an odd remainder still fills the square exactly.
  cv::copyMakeBorder(scaled, square, top, kInputSize - height - top, left,
                     kInputSize - width - left, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  // The network takes RGB in -1..1.
  cv::dnn::blobFromImage(square, input_, 1.0 / 127.5, {}, cv::Scalar::all(127.5), true, false,
                         CV_32F);
  const cv::Mat output = RunBlob(input_);
  // DecodeDetections gets a bare pointer and reads a row for every anchor, so an output of another
  // size must stop here.
  if (output.total() != static_cast<std::size_t>(kAnchorCount * kRowValues)) return {};
  std::vector<Detection> people = DecodeDetections(output.ptr<float>(), anchors_, minScore);
  // From the square's unit coordinates back to picture pixels.
  const auto toPicture = [&](cv::Point2f p) {
    // Divides by the rounded width, not by scale, to undo the resize that was really made. In the
    // example above, y = 0.5 gives (112 - 49) * 1080 / 126 = 540, the picture's middle.
    const double x = (static_cast<double>(p.x) * kInputSize - left) * bgr.cols / static_cast<double>(width);
    const double y = (static_cast<double>(p.y) * kInputSize - top) * bgr.rows / static_cast<double>(height);
    return cv::Point2f(static_cast<float>(x), static_cast<float>(y));
  };
  for (Detection& person : people) {
    // Both corners are mapped, as the black border shifts positions but not lengths. Nothing is
    // clipped, so a box may reach past the picture's edge.
    const cv::Point2f topLeft = toPicture(person.box.tl());
    const cv::Point2f bottomRight = toPicture(person.box.br());
    person.box = {topLeft, bottomRight};
    for (cv::Point2f& keypoint : person.keypoints) keypoint = toPicture(keypoint);
  }
  return people;
}

}  // namespace pose
