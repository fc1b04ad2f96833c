// Which person the pipeline follows when several are in view: a table of detections, then the
// real networks on Debian's photo of a footballer twice in one picture, once cut off by its edge.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pose/PersonChoice.h"
#include "pose/PosePipeline.h"
#include "tests/pose/PoseTestSetup.h"

namespace {

using pose::Detection;

constexpr int kWidth = 640, kHeight = 480;

// A person whose hips' midpoint is at x, y.
Detection Person(float x, float y) {
  Detection person;
  person.keypoints[0] = {x, y};
  return person;
}

// Landmarks of which the first seen are seen inside the picture, the next outside it, the rest
// hidden.
std::vector<pose::ImageLandmark> Landmarks(int seen, int outside, int hidden) {
  std::vector<pose::ImageLandmark> landmarks;
  for (int i = 0; i < seen; ++i) landmarks.push_back({100, 100, 0, 0.9f, 0.9f});
  for (int i = 0; i < outside; ++i) landmarks.push_back({float(kWidth) + 5, 100, 0, 0.9f, 0.1f});
  for (int i = 0; i < hidden; ++i) landmarks.push_back({100, 100, 0, 0.1f, 0.9f});
  return landmarks;
}

TEST(PersonChoice, TheFollowedPersonIsTheOneWhereItWasLastFound) {
  const pose::Region followed{300, 240, 200, 200, 0};
  struct Case {
    const char* name;
    std::vector<Detection> people;
    std::optional<std::size_t> same;
  };
  const Case cases[] = {
      {"standing where it was", {Person(100, 240), Person(310, 250)}, 1},
      {"the nearer of two there", {Person(380, 240), Person(290, 240)}, 1},
      {"stepped too far", {Person(100, 240), Person(420, 240)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pose::FollowedPerson(c.people, followed), c.same);
  }
}

TEST(PersonChoice, OtherwiseTheOneMostFullyInView) {
  const auto share = [](int seen, int outside, int hidden) {
    const std::vector<pose::ImageLandmark> l = Landmarks(seen, outside, hidden);
    return pose::ShareInView(l.data(), static_cast<int>(l.size()), kWidth, kHeight);
  };
  EXPECT_DOUBLE_EQ(share(33, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(share(11, 11, 11), 1.0 / 3.0);
  struct Case {
    const char* name;
    std::vector<pose::Candidate> candidates;
    std::size_t chosen;
  };
  const Case cases[] = {
      {"the whole one over a surer one half cut off", {{0.5, 0.99f}, {1.0, 0.8f}}, 1},
      {"the whole one over a surer one half hidden", {{share(20, 0, 13), 0.99f}, {share(33, 0, 0), 0.8f}}, 1},
      {"as fully in view: the surer", {{0.95, 0.8f}, {1.0, 0.7f}}, 0},
      {"one alone", {{0.3, 0.6f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pose::MostFullyInView(c.candidates), c.chosen);
  }
}

// The photo on the left at a scale (none at 0), and again over it at x (none at the picture's
// width or beyond), in a picture of that width.
cv::Mat Footballers(double leftScale, int x, int width) {
  const cv::Mat messi = cv::imread(pose_test::kMessi, cv::IMREAD_COLOR);
  EXPECT_FALSE(messi.empty()) << pose_test::kMessi;
  cv::Mat canvas(messi.rows, width, CV_8UC3, cv::Scalar(messi.at<cv::Vec3b>(330, 10)));
  if (leftScale > 0) {
    cv::Mat left;
    cv::resize(messi, left, {}, leftScale, leftScale, cv::INTER_AREA);
    left.copyTo(canvas(cv::Rect(0, messi.rows - left.rows, left.cols, left.rows)));
  }
  if (x < width) {
    const cv::Rect shown(x, 0, std::min(messi.cols, width - x), messi.rows);
    messi(cv::Rect(0, 0, shown.width, shown.height)).copyTo(canvas(shown));
  }
  return canvas;
}

double HipsX(const pose::PoseFrame& frame) { return (frame.landmarks[23].x + frame.landmarks[24].x) / 2.0; }

TEST(PersonChoice, TheNetworksTakeTheWholePersonOverALikelierOneCutOff) {
  auto pipeline = pose_test::MakePipeline();
  ASSERT_TRUE(pipeline);
  // From 400 on the right one's left side is cut off: the detector scores him 0.66, the whole
  // one 0.52.
  constexpr int kCutOffAt = 500;
  const pose::PoseFrame frame = pipeline->Process(Footballers(0.8, kCutOffAt, 800), 0.0);
  ASSERT_TRUE(frame.found);
  EXPECT_LT(HipsX(frame), kCutOffAt);
}

TEST(PersonChoice, TheNetworksKeepToThePersonFollowed) {
  auto pipeline = pose_test::MakePipeline();
  ASSERT_TRUE(pipeline);
  // The right one whole, over the left one's side: alone, the pipeline takes the right one.
  constexpr int kRightAt = 350, kBothWidth = 900;
  const cv::Mat both = Footballers(1.0, kRightAt, kBothWidth);
  const pose::PoseFrame fresh = pipeline->Process(both, 0.0);
  ASSERT_TRUE(fresh.found);
  ASSERT_GT(HipsX(fresh), kRightAt);

  // Following the one on the left, lost for a picture, then both in view: him again.
  pipeline->Reset();
  const pose::PoseFrame alone = pipeline->Process(Footballers(1.0, kBothWidth, kBothWidth), 0.0);
  ASSERT_TRUE(alone.found);
  ASSERT_LT(HipsX(alone), kRightAt);
  EXPECT_FALSE(pipeline->Process(cv::Mat(both.rows, both.cols, CV_8UC3, cv::Scalar::all(0)), 0.1).found);
  const pose::PoseFrame again = pipeline->Process(both, 0.2);
  ASSERT_TRUE(again.found);
  EXPECT_LT(HipsX(again), kRightAt);
}

}  // namespace
