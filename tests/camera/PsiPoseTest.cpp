/*
 * Checks the judgement of a single solved body and the timing that turns a run of deviations into
 * a held pose. For the first, synthetic bodies or moments of motion clips become landmarks through
 * ReplaySensorCamera, go through SolveSkeleton, and only then reach IsInPsiPose, so solver
 * behaviour counts in these results too. PoseHold is tested without bodies: it is fed deviations
 * in degrees with rising times, and each step depends on the steps before it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "camera/PsiPose.h"
#include "tests/camera/PoseBodies.h"

using namespace camera;
using body::Joint;

namespace {

// Degrees. The case table brackets it: arms 20 degrees off still pass, while 40 or 45 degrees off
// in the picture fail.
constexpr double kTolerance = 30.0;

// Judged in the picture, where the network is right: depth counts only as foreshortening.
TEST(PsiPose, SeenInThePictureWithinTheToleranceOfTheTorsosFrame) {
  struct Case {
    const char* name;
    ArmPose left, right;
    double turn, lean;
    bool psi;
  };
  // The defaults of ArmPose are the pose itself: upper arms level, forearms at 90 degrees,
  // straight up.
  const ArmPose psi{};
  // Forearm angles are measured from the outward horizontal, so 70 leans 20 degrees outward and
  // 110 leans 20 degrees toward the head. Leaning toward the camera shortens a forearm in the
  // picture without tilting it: at 40 degrees cos 40 leaves 77% of its length and it passes, at 80
  // degrees only 17% is left and it fails.
  const Case cases[] = {
      {"psi", psi, psi, 0, 0, true},
      {"forearms 20 degrees off upright", {0, 70, 0}, {0, 110, 0}, 0, 0, true},
      {"upper arms 20 degrees up", {20, 90, 0}, {20, 90, 0}, 0, 0, true},
      {"turned 40 degrees aside", psi, psi, 40, 0, true},
      {"turned 60 degrees aside", psi, psi, 60, 0, true},
      {"forearms leaning 40 degrees toward the camera", {0, 90, 40}, {0, 90, 40}, 0, 0, true},
      {"upper arms 45 degrees forward", {0, 90, 0, 45}, {0, 90, 0, 45}, 0, 0, true},
      {"leaning 20 degrees sideways", psi, psi, 0, 20, true},
      {"left forearm 40 degrees off", {0, 50, 0}, psi, 0, 0, false},
      {"right upper arm 45 degrees up", psi, {45, 90, 0}, 0, 0, false},
      {"T-pose", {0, 0, 0}, {0, 0, 0}, 0, 0, false},
      {"one arm straight", psi, {0, 0, 0}, 0, 0, false},
      {"forearms toward the camera", {0, 0, 80}, {0, 0, 80}, 0, 0, false},
      {"upright forearms, upper arms pointing at the camera", {0, 90, 0, 85}, {0, 90, 0, 85}, 0, 0, false},
      {"one forearm pointing at the camera", psi, {0, 90, 80}, 0, 0, false},
      {"side-on", psi, psi, 85, 0, false},
      {"arms straight up", {90, 90, 0}, {90, 90, 0}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInPsiPose(SolvedFrom(PosedBody(c.left, c.right, c.turn, c.lean)), kTolerance), c.psi);
  }
}

TEST(PsiPose, NeedsEveryArmJointSeen) {
  const SolvedBody seen = SolvedFrom(PosedBody({}, {}));
  // Shows that the untouched body passes, so each refusal below comes from the lowered confidence
  // alone.
  ASSERT_TRUE(IsInPsiPose(seen, kTolerance));
  for (Joint joint : {Joint::Torso, Joint::Neck, Joint::LeftHand, Joint::RightElbow, Joint::RightShoulder}) {
    SCOPED_TRACE(static_cast<int>(joint));
    // A fresh copy each time, so only one joint is doubtful per check.
    SolvedBody body = seen;
    body.positionConfidence[static_cast<int>(joint)] = 0.3f;
    EXPECT_FALSE(IsInPsiPose(body, kTolerance));
  }
}

TEST(PsiPose, CmuClipsNeverShowIt) {
  for (const char* clipName : {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"}) {
    SCOPED_TRACE(clipName);
    ClipBodies clip;
    std::string error;
    ASSERT_TRUE(clip.Load(std::string(SORVELIN_BVH_SAMPLES) + "/" + clipName, error)) << error;
    for (double seconds = 0; seconds < clip.Duration(); seconds += 0.1) {
      const LandmarkFrame frame = LandmarksOfBody(clip.At(seconds), ReplaySensorCamera());
      SolvedBody body;
      // A moment the solver refuses gives no body to judge, so it is passed over.
      if (!SolveSkeleton(frame, ReplaySensorCamera(), body)) continue;
      EXPECT_FALSE(IsInPsiPose(body, kTolerance)) << seconds;
    }
  }
}

TEST(PoseHold, TakesThePoseAfterTheHoldAndIgnoresShortGaps) {
  PoseHold hold(0.2, kTolerance);
  struct Step {
    double seconds;
    bool inPose, held;
  };
  // Within the tolerance, and beyond even the wider one a held pose is left at.
  const double in = kTolerance - 5, out = kTolerance + kPoseLeaveMarginDegrees + 5;
  // The pose starts at 0.1, so 0.25 is too early and 0.3 completes the 0.2 s hold. After the last
  // good step at 0.4 it survives 0.6 but is gone at 0.7, and the step at 0.8 has to start a new
  // hold.
  const Step steps[] = {
      {0.0, false, false}, {0.1, true, false}, {0.25, true, false}, {0.3, true, true},
      {0.35, false, true},  // a gap shorter than the grace
      {0.4, true, true},   {0.5, false, true}, {0.6, false, true}, {0.7, false, false},
      {0.8, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seconds);
    hold.Update(step.inPose ? in : out, step.seconds);
    EXPECT_EQ(hold.IsHeld(), step.held);
  }
}

TEST(PoseHold, TakesThePoseWithinTheToleranceAndLeavesItOnlyBeyondAWiderOne) {
  struct Step {
    double seconds, deviation;
    bool held;
  };
  // At 31 degrees the answer depends on the state: too far off to take the pose, close enough to
  // keep one already held.
  const double edge = kTolerance + 1;  // just beyond the tolerance
  const double wide = kTolerance + kPoseLeaveMarginDegrees;
  const Step steps[] = {
      {0.0, edge, false},      {0.3, edge, false},  // never within: never taken
      {0.4, 10, false},        {0.5, edge, false},  {0.55, 10, false},  // a short gap before the hold
      {0.6, 10, true},                                                    // the hold counted from 0.4
      {0.7, wide, true},       {1.5, wide - 1, true},                     // held within the wider one
      {1.6, wide + 1, true},   {1.7, wide + 1, true}, {1.75, wide + 1, false},
      {1.8, edge, false},                                                 // taken again only within
      {1.9, std::numeric_limits<double>::infinity(), false},
  };
  // One object runs through the whole table, so steps cannot be reordered or dropped without
  // changing later results.
  PoseHold hold(0.2, kTolerance);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seconds);
    hold.Update(step.deviation, step.seconds);
    EXPECT_EQ(hold.IsHeld(), step.held);
  }
}

}  // namespace
