// The pipeline's arithmetic without the networks: regions, the crop's sampling, decoding the
// detector's rows, the One Euro filter.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "pose/OneEuroFilter.h"
#include "pose/PoseDetector.h"
#include "pose/PoseGeometry.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(PoseRegion, StandsTheBodyUprightInTheCrop) {
  // Whatever way the body points, the middle of the crop's top edge lies along it.
  const struct {
    const char* name;
    cv::Point2f up;
    float rotation;
  } kCases[] = {{"upright", {0, -1}, 0.0f},     {"lying, head right", {1, 0}, kPi / 2},
                {"upside down", {0, 1}, -kPi},  {"lying, head left", {-1, 0}, -kPi / 2},
                {"leaning right", {1, -1}, kPi / 4}};
  const cv::Point2f center(300, 200);
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    const cv::Point2f scalePoint = center + 80.0f * test.up / std::hypot(test.up.x, test.up.y);
    const pose::Region region = pose::RegionFromAlignment(center, scalePoint);
    EXPECT_NEAR(std::remainder(region.rotation - test.rotation, 2 * kPi), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(region.width, 2.5f * 80.0f);
    EXPECT_FLOAT_EQ(region.height, region.width);
    const cv::Point2f top = pose::CropToPicture(region, 256.0f, {128.0f, 0.0f});
    const cv::Point2f expected = center + (region.width / 2 / 80.0f) * (scalePoint - center);
    EXPECT_NEAR(top.x, expected.x, 1e-3f);
    EXPECT_NEAR(top.y, expected.y, 1e-3f);
  }
}

TEST(PoseRegion, TheCropShowsWhatCropToPictureNames) {
  // A dot drawn where CropToPicture puts a crop pixel's centre shows up at that crop pixel.
  const pose::Region kRegions[] = {{320, 240, 256, 256, 0.0f},
                                   {300, 200, 180, 180, 0.7f},
                                   {250, 260, 400, 400, -2.5f}};
  const cv::Point kCropPixels[] = {{64, 190}, {200, 30}, {128, 128}};
  for (const pose::Region& region : kRegions) {
    for (const cv::Point pixel : kCropPixels) {
      SCOPED_TRACE(testing::Message() << region.rotation << " " << pixel);
      const cv::Point2f at = pose::CropToPicture(
          region, 256.0f, {static_cast<float>(pixel.x) + 0.5f, static_cast<float>(pixel.y) + 0.5f});
      cv::Mat picture(480, 640, CV_8UC1, cv::Scalar(0));
      // The picture pixel whose centre is nearest the point.
      picture.at<unsigned char>(static_cast<int>(at.y), static_cast<int>(at.x)) = 255;
      cv::Mat crop;
      cv::warpAffine(picture, crop, pose::CropSamplingMatrix(region, 256), {256, 256},
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      cv::Point brightest;
      cv::minMaxLoc(crop, nullptr, nullptr, nullptr, &brightest);
      // The crop samples the picture at about one picture pixel a crop pixel here.
      EXPECT_LE(cv::norm(brightest - pixel), 1.5);
    }
  }
}

TEST(PoseRegion, WorldLandmarksTurnWithTheRegion) {
  const pose::Region lying{0, 0, 100, 100, kPi / 2};
  // Up in the crop (y -1) is the body's up, which lies along the picture's +x.
  const pose::WorldLandmark turned = pose::RotateWorld(lying, {0.0f, -1.0f, 0.5f});
  EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(turned.z, 0.5f);
}

TEST(PoseDetections, DecodesAndMergesOverlappingRows) {
  const std::vector<pose::Anchor> anchors = pose::DetectorAnchors();
  ASSERT_EQ(anchors.size(), 2254u);
  EXPECT_FLOAT_EQ(anchors.front().x, 0.5f / 28);
  EXPECT_FLOAT_EQ(anchors.back().y, 6.5f / 7);
  std::vector<float> rows(2254 * 13, 0.0f);
  for (std::size_t i = 0; i < 2254; ++i) rows[i * 13] = -20.0f;  // nobody
  // Two overlapping detections around the same anchor (scores 0.88 and 0.73), one far away.
  const auto place = [&](std::size_t anchor, float logit, float dx, float size) {
    float* row = &rows[anchor * 13];
    row[0] = logit;
    row[1] = dx;
    row[3] = row[4] = size;
    for (int k = 0; k < 4; ++k) row[5 + 2 * k] = dx + static_cast<float>(k);
  };
  place(400, 2.0f, 0.0f, 100.0f);
  place(401, 1.0f, 22.4f, 100.0f);
  place(2000, 0.5f, 0.0f, 20.0f);
  const auto detection = pose::DecodeBestDetection(rows.data(), anchors, 0.5f);
  ASSERT_TRUE(detection);
  EXPECT_NEAR(detection->score, 1.0f / (1.0f + std::exp(-2.0f)), 1e-6f);
  const float w1 = detection->score, w2 = 1.0f / (1.0f + std::exp(-1.0f));
  const float expectedX = anchors[400].x + (w2 * 22.4f / 224.0f) / (w1 + w2);
  EXPECT_NEAR(detection->keypoints[0].x, expectedX, 1e-5f);
  EXPECT_NEAR(detection->box.width, 100.0f / 224.0f, 1e-5f);
  EXPECT_FALSE(pose::DecodeBestDetection(rows.data(), anchors, 0.9f));
  // Every person, best first: the far one apart from the merged pair.
  const std::vector<pose::Detection> people = pose::DecodeDetections(rows.data(), anchors, 0.5f);
  ASSERT_EQ(people.size(), 2u);
  EXPECT_NEAR(people[0].keypoints[0].x, expectedX, 1e-5f);
  EXPECT_NEAR(people[1].score, 1.0f / (1.0f + std::exp(-0.5f)), 1e-6f);
  EXPECT_NEAR(people[1].box.width, 20.0f / 224.0f, 1e-5f);
}

TEST(PoseFilter, OneEuroSmoothsJitterAndRestartsOnTime) {
  pose::OneEuroFilter filter(1.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(filter.Filter(10.0f, 0.0), 10.0f);
  EXPECT_FLOAT_EQ(filter.Filter(10.0f, 0.1), 10.0f);
  const float stepped = filter.Filter(20.0f, 0.2);
  EXPECT_GT(stepped, 10.0f);
  EXPECT_LT(stepped, 15.0f);
  // A time that does not move on starts afresh instead of dividing by zero.
  EXPECT_FLOAT_EQ(filter.Filter(30.0f, 0.2), 30.0f);
  EXPECT_FLOAT_EQ(filter.Filter(40.0f, 0.1), 40.0f);
  filter.Reset();
  EXPECT_FLOAT_EQ(filter.Filter(-5.0f, 1.0), -5.0f);
  // Speed opens the filter: with beta, the same fast move is followed more closely.
  pose::OneEuroFilter still(1.0f, 0.0f, 1.0f), quick(1.0f, 1.0f, 1.0f);
  still.Filter(10.0f, 0.0);
  quick.Filter(10.0f, 0.0);
  EXPECT_GT(quick.Filter(20.0f, 0.1), still.Filter(20.0f, 0.1));
}

}  // namespace
