/*
 * Checks the depth picture and label map that DepthRenderer draws against figures worked out for a
 * pinhole camera with a focal length of 525 pixels at 640 by 480, a back wall at 4000 mm and a
 * floor 1 m down. The tests set a resolution, render, then read Depth() and Labels() as row-major
 * arrays. StandingBody supplies the poses for scenes with people, and PixelAt uses the renderer's
 * own projection to find the array entry a point falls on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "replay/BodyMapping.h"
#include "replay/BuiltinDance.h"
#include "nimodule/DepthRenderer.h"

using namespace nimodule;
using namespace replay;

namespace {

// The built-in skeleton standing with its arms down, placed at a distance and to the side.
BodyPose StandingBody(double distanceMm, double sideMm) {
  BuiltinDance dance;
  SkeletonPose pose;
  dance.SampleStanding(pose);
  BodyPlacement placement;
  placement.distanceMm = distanceMm;
  placement.sideMm = sideMm;
  BodyMapper mapper;
  std::string error;
  // The standing pose is both the mapper's reference and the pose mapped below. ASSERT needs a
  // function returning void, so a failed Init is reported with EXPECT and the code runs on.
  EXPECT_TRUE(mapper.Init(dance.GetSkeleton(), pose, placement, error)) << error;
  BodyPose mapped;
  mapper.Map(pose, mapped);
  return mapped;
}

std::size_t PixelAt(const DepthRenderer& renderer, Vec3 point) {
  double column = 0.0, row = 0.0;
  renderer.Project(point, column, row);
  // Flooring picks the pixel that contains the point. There is no range check, so the point must
  // project inside the picture.
  return static_cast<std::size_t>(std::floor(row)) * static_cast<std::size_t>(renderer.Width()) +
         static_cast<std::size_t>(std::floor(column));
}

}  // namespace

TEST(DepthRendererTest, AnEmptyRoomShowsTheBackWallAndTheFloor) {
  DepthRenderer renderer;
  renderer.SetResolution(640, 480);
  renderer.Render(nullptr, 0);
  struct Case {
    int row;
    int expected;  // millimetres, the same across the row
  };
  // The floor lies 1 m below the sensor: a ray through row r meets it at 1000 * 525 / (r + 0.5 - 240).
  const Case cases[] = {{0, 4000}, {240, 4000}, {370, 4000}, {371, 3992}, {479, 2192}};
  // Row 370 gives 525000 / 130.5 = 4023, beyond the wall, so the wall shows at 4000; row 371 gives
  // 525000 / 131.5 = 3992, the first row of floor.
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    for (int column : {0, 320, 639}) {
      const std::size_t pixel = static_cast<std::size_t>(c.row) * 640 + static_cast<std::size_t>(column);
      EXPECT_EQ(renderer.Depth()[pixel], c.expected);
      EXPECT_EQ(renderer.Labels()[pixel], 0);
    }
  }
}

TEST(DepthRendererTest, ProjectsLikeAKinectAtEitherResolution) {
  struct Case {
    int width, height;
    Vec3 point;
    double column, row;
  };
  // Rows grow downwards while Y grows upwards, hence the minus: 100 mm up at 1000 mm away is 100 *
  // 525 / 1000 = 52.5 rows above the centre. At half the resolution the focal length halves to
  // 262.5.
  const Case cases[] = {{640, 480, {0, 0, 2000}, 320, 240},
                        {640, 480, {200, 100, 1000}, 320 + 105, 240 - 52.5},
                        {320, 240, {200, 100, 1000}, 160 + 52.5, 120 - 26.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width));
    DepthRenderer renderer;
    renderer.SetResolution(c.width, c.height);
    double column = 0.0, row = 0.0;
    renderer.Project(c.point, column, row);
    EXPECT_NEAR(column, c.column, 1e-9);
    EXPECT_NEAR(row, c.row, 1e-9);
  }
  double horizontal = 0.0, vertical = 0.0;
  FieldOfView(640, 480, horizontal, vertical);
  EXPECT_NEAR(horizontal, 2.0 * std::atan(320.0 / 525.0), 1e-12);
  EXPECT_NEAR(vertical, 2.0 * std::atan(240.0 / 525.0), 1e-12);
}

TEST(DepthRendererTest, ABodyIsASilhouetteLabelledWithItsUser) {
  DepthRenderer renderer;
  renderer.SetResolution(640, 480);
  const BodyPose mapped = StandingBody(2000.0, 0.0);
  const LabeledBody bodies[] = {{&mapped, 1}};
  renderer.Render(bodies, 1);
  for (body::Joint joint : {body::Joint::Head, body::Joint::Torso, body::Joint::LeftKnee,
                          body::Joint::RightElbow}) {
    SCOPED_TRACE(body::JointSettingsName(joint));
    const Vec3 at = mapped[joint].position;
    const std::size_t pixel = PixelAt(renderer, at);
    EXPECT_EQ(renderer.Labels()[pixel], 1);
    // The surface lies in front of the joint by at most the body's thickness.
    EXPECT_LT(renderer.Depth()[pixel], at.z());
    EXPECT_GT(renderer.Depth()[pixel], at.z() - 160.0);
  }
  // Beside the body: the room.
  const std::size_t beside = PixelAt(renderer, {600.0, 0.0, 2000.0});
  EXPECT_EQ(renderer.Labels()[beside], 0);
  EXPECT_EQ(renderer.Depth()[beside], 4000);
  // Every labelled pixel is nearer than the room behind it.
  DepthRenderer empty;
  empty.SetResolution(640, 480);
  empty.Render(nullptr, 0);
  int labelled = 0;
  for (std::size_t i = 0; i < renderer.Labels().size(); ++i) {
    if (renderer.Labels()[i] == 0) {
      ASSERT_EQ(renderer.Depth()[i], empty.Depth()[i]);
    } else {
      ++labelled;
      ASSERT_LT(renderer.Depth()[i], empty.Depth()[i]);
    }
  }
  // A person 2 m away covers a good part of the picture, not all of it.
  EXPECT_GT(labelled, 640 * 480 / 20);
  EXPECT_LT(labelled, 640 * 480 / 3);
}

TEST(DepthRendererTest, TheNearerBodyHidesTheOneBehind) {
  DepthRenderer renderer;
  renderer.SetResolution(640, 480);
  const BodyPose far = StandingBody(2500.0, 0.0);
  const BodyPose near = StandingBody(1500.0, 0.0);
  // Both array orders describe the same scene, so depth must decide who is seen, not the order of
  // drawing. The label goes with the body: near is 2 in either place.
  for (const auto& order : {std::pair{&far, &near}, std::pair{&near, &far}}) {
    const LabeledBody bodies[] = {{order.first, order.first == &near ? std::uint16_t{2} : std::uint16_t{1}},
                                  {order.second, order.second == &near ? std::uint16_t{2} : std::uint16_t{1}}};
    renderer.Render(bodies, 2);
    EXPECT_EQ(renderer.Labels()[PixelAt(renderer, near[body::Joint::Torso].position)], 2);
  }
}
