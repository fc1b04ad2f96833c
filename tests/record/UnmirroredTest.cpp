// A mirrored sensor's body turned back into what the sensor saw.
#include <gtest/gtest.h>

#include <numbers>

#include "record/BodySample.h"

namespace {

using body::Joint;

TEST(UnmirroredTest, FlipsPositionsAndReflectsOrientationsAcrossX) {
  record::BodySample mirrored;
  const Eigen::Matrix3d turned =
      Eigen::AngleAxisd(std::numbers::pi / 6, Eigen::Vector3d::UnitY()).toRotationMatrix();
  mirrored[Joint::LeftHand].position = {300, 100, 2000};
  mirrored[Joint::LeftHand].orientation = turned;
  mirrored[Joint::LeftHand].orientationConfidence = 0.25f;

  const record::BodySample seen = record::Unmirrored(mirrored);
  EXPECT_TRUE(seen[Joint::LeftHand].position.isApprox(Eigen::Vector3d(-300, 100, 2000)));
  // A turn about the vertical axis is seen the other way round in a mirror.
  EXPECT_TRUE(seen[Joint::LeftHand].orientation.isApprox(turned.transpose()));
  // The joint stays the user's left one, with its confidence.
  EXPECT_EQ(seen[Joint::LeftHand].orientationConfidence, 0.25f);
  EXPECT_TRUE(record::Unmirrored(seen)[Joint::LeftHand].orientation.isApprox(turned));
}

}  // namespace
