// A joint's place on its pixel's ray at its bone's length: the two places, the nearest point of
// a ray that passes outside, the choice between the places, and the hinges' limits.
#include <gtest/gtest.h>

#include "camera/LimbDepth.h"

using namespace camera;
using Eigen::Vector3d;

namespace {

const Vector3d kElbow{300, 200, 3000};

Vector3d RayTo(const Vector3d& point) { return point / point.z(); }

// A forearm of 250 mm leaning toward the camera by the angle whose sine is given, and upward.
Vector3d Wrist(double towardCameraSine) {
  const double across = std::sqrt(1 - towardCameraSine * towardCameraSine);
  return kElbow + 250 * Vector3d(0, across, -towardCameraSine);
}

TEST(LimbDepth, TheRayMeetsTheBonesSphereAtItsTwoPlacesOrPassesOutsideIt) {
  const Vector3d wrist = Wrist(0.5);
  const std::optional<RayPlaces> places = PlacesOnRay(kElbow, RayTo(wrist), 250);
  ASSERT_TRUE(places);
  EXPECT_TRUE(places->meets);
  EXPECT_LT((places->nearer - wrist).norm(), 1e-6);
  EXPECT_NEAR((places->farther - kElbow).norm(), 250, 1e-6);
  EXPECT_GT(places->farther.z(), kElbow.z());  // the mirror place leans away
  EXPECT_LT((places->farther.normalized() - wrist.normalized()).norm(), 1e-9);  // on the same ray

  // A bone too short for the ray: the nearest point, and how far it is.
  const std::optional<RayPlaces> outside = PlacesOnRay(kElbow, RayTo(Wrist(0.0)), 200);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(outside->meets);
  EXPECT_GT(outside->reach, 200);
  EXPECT_LE(outside->reach, 250);
  EXPECT_NEAR((outside->nearer - kElbow).norm(), outside->reach, 1e-6);
  EXPECT_LT((outside->nearer.normalized() - Wrist(0.0).normalized()).norm(), 1e-9);
  EXPECT_EQ(outside->farther, outside->nearer);

  EXPECT_FALSE(PlacesOnRay(kElbow, {0, 0, -1}, 250));  // behind the camera
}

TEST(LimbDepth, TheCuesChooseBetweenThePlaces) {
  const Vector3d wrist = Wrist(0.6);
  const Vector3d ray = RayTo(wrist);
  const Vector3d farther = PlacesOnRay(kElbow, ray, 250)->farther;
  auto choose = [&](const PlaceCues& cues) { return ChoosePlace(kElbow, ray, 250, cues); };
  struct Case {
    const char* what;
    PlaceCues cues;
    Vector3d expected;
  };
  PlaceCues sure, unsureAgainst, previousToward, forbidden;
  sure.networkBone = wrist - kElbow;
  unsureAgainst.networkBone = Vector3d(0, 1, 0.05);     // barely away: not sure
  unsureAgainst.previousBone = wrist - kElbow;           // and the last picture leaned toward
  previousToward.previousBone = Vector3d(0, 0.8, -0.6);
  forbidden.networkBone = Vector3d(0, 0.8, 0.6);         // sure, away...
  forbidden.allowed = [](const Vector3d& bone) { return bone.z() < 0; };  // ...where the joint cannot go
  const Case cases[] = {
      {"the network sure of the lean", sure, wrist},
      {"the previous picture outweighs a network that is not sure", unsureAgainst, wrist},
      {"the previous picture alone", previousToward, wrist},
      {"a limit outweighs the network", forbidden, wrist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector3d chosen = choose(c.cues);
    // Cues that disagree pull the place along the ray, never over to the other side.
    EXPECT_LT((chosen - c.expected).norm(), 0.5 * (chosen - farther).norm());
    EXPECT_LT(chosen.z(), kElbow.z() - 60);
  }
  PlaceCues away;
  away.networkBone = Vector3d(0, 0.8, 0.6);
  EXPECT_LT((choose(away) - farther).norm(), 20.0);
}

TEST(LimbDepth, KneesBendBackOnlyAndElbowsNotBehindTheBody) {
  const Vector3d left{1, 0, 0}, back{0, 0, 1};
  const Vector3d down{0, -1, 0}, forward{0, 0, -1}, up{0, 1, 0};
  const Vector3d shinBack = Vector3d(0, -1, 1).normalized(), shinForward = Vector3d(0, -1, -1).normalized();
  EXPECT_FALSE(KneeBendsForward(down, down, left));
  EXPECT_FALSE(KneeBendsForward(down, shinBack, left));
  EXPECT_TRUE(KneeBendsForward(down, shinForward, left));
  EXPECT_FALSE(KneeBendsForward(forward, down, left));  // thigh raised, shin hanging
  EXPECT_TRUE(KneeBendsForward(forward, up, left));     // the shin folded up in front
  // The body turned to face the camera's right keeps the rule in its own axes.
  // The body turned a quarter, its left away from the camera: it faces +X.
  EXPECT_FALSE(KneeBendsForward(down, Vector3d(-1, -1, 0).normalized(), Vector3d(0, 0, 1)));
  EXPECT_TRUE(KneeBendsForward(down, Vector3d(1, -1, 0).normalized(), Vector3d(0, 0, 1)));

  const Vector3d out{1, 0, 0};
  EXPECT_FALSE(ElbowBendsBackward(out, up, back));       // the calibration pose
  EXPECT_FALSE(ElbowBendsBackward(out, forward, back));
  EXPECT_FALSE(ElbowBendsBackward(down, forward, back));
  EXPECT_TRUE(ElbowBendsBackward(down, back, back));
  EXPECT_TRUE(ElbowBendsBackward(out, Vector3d(0, 0.5, 0.87), back));
  EXPECT_FALSE(ElbowBendsBackward(out, out, back));      // straight
}

}  // namespace
