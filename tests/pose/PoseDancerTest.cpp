// One of our own dancers, drawn by the model tool's preview and posed by a CMU clip, is seen as
// a person, its landmarks on the figure.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/pose/PoseTestSetup.h"

namespace {

TEST(PoseDancer, ThePreviewedDancerIsFoundAsAPerson) {
  const cv::Mat preview = cv::imread(SORVELIN_DANCER_PREVIEW, cv::IMREAD_COLOR);
  ASSERT_FALSE(preview.empty()) << SORVELIN_DANCER_PREVIEW;
  auto pipeline = pose_test::MakePipeline();
  ASSERT_TRUE(pipeline);
  const pose::PoseFrame frame = pipeline->Process(preview, 0.0);
  ASSERT_TRUE(frame.found);
  EXPECT_GT(frame.poseFlag, 0.9f);
  // The figure is whatever differs from the background colour at the top-left corner; the
  // nose, hips and ankles lie on it or within a few pixels of it.
  cv::Mat figure;
  cv::absdiff(preview, cv::Scalar(preview.at<cv::Vec3b>(0, 0)), figure);
  cv::cvtColor(figure, figure, cv::COLOR_BGR2GRAY);
  cv::Mat near = figure > 12;
  cv::dilate(near, near, cv::Mat(), {-1, -1}, 6);
  for (const int landmark : {0, 11, 12, 23, 24, 27, 28}) {
    SCOPED_TRACE(landmark);
    const pose::ImageLandmark& l = frame.landmarks[landmark];
    ASSERT_TRUE(l.x >= 0 && l.y >= 0 && l.x < static_cast<float>(preview.cols) &&
                l.y < static_cast<float>(preview.rows));
    EXPECT_TRUE(near.at<unsigned char>(static_cast<int>(l.y), static_cast<int>(l.x)));
  }
  // Head above hips above ankles.
  EXPECT_LT(frame.landmarks[0].y, frame.landmarks[23].y);
  EXPECT_LT(frame.landmarks[23].y, frame.landmarks[27].y);
}

}  // namespace
