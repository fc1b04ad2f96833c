// One frame of tracking at a time, through libOpenNI and the replay module, on three models
// built in memory.
#include <fstream>

#include "replay/testing/TestMotions.h"
#include "tests/support/MatrixAssertions.h"
#include "tests/tracking/JointModels.h"
#include "tests/tracking/ReplaySession.h"
#include "tracking/Retargeting.h"

namespace {

// The user appears at frame 3 and is tracked from frame 7 on.
const std::string kQuickFlow = "[user]\nappear = 3f\npose_delay = 2f\ncalibration_time = 2f\n";
// This follows from the script above: the user appears at 3, the pose comes 2 frames later at 5,
// and calibration takes 2 more, ending at 7. Change the two together.
constexpr int kFirstTrackedFrame = 7;

// Holds three models with a bone map each, plus the one body position and state that an update
// writes. A test must open a session through OpenWith or OpenWithMotion before its first Update,
// because that is also where the maps are built.
class TrackingUpdateTest : public ReplaySession {
 protected:
  TrackingUpdateTest() {
    for (auto& model : models_) model = MakeJointModel();
  }

  // A fatal assertion here only leaves this helper; the calling test goes on with its next line.
  void OpenWith(const std::string& settings) {
    ASSERT_EQ(Open(settings), 0);
    BuildMaps();
  }

  // Plays a motion of the test's own, written into the configuration folder.
  void OpenWithMotion(const std::string& bvh, const std::string& settings) {
    // The settings come after the motion section, so they have to start with a section header of
    // their own, as kQuickFlow does.
    Install("[motion]\nfile = motion.bvh\n" + settings);
    // Install comes first because the file goes into its folder. The stream is a temporary, so the
    // motion is flushed and closed before the session opens.
    std::ofstream(Installation().ConfigurationDirectory() + "/motion.bvh") << bvh;
    ASSERT_EQ(OpenSensorSession(), 0);
    BuildMaps();
  }

  void BuildMaps() {
    // The maps point at bones inside models_, so the models must stay alive as long as the maps
    // are used.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BuildJointBoneMap(maps_[i], *models_[i]), S_OK);
  }

  // Each call plays one frame, so the number of calls since opening is the frame number the
  // script's times refer to.
  TrackingState Update() {
    UpdateTracking(TrackingTargets{maps_[0], maps_[1], maps_[2], body_, state_});
    return state_;
  }

  // Updates until tracked; false when it never is.
  bool UpdateUntilTracked(int limit) {
    // Stops on the first tracked frame. With kQuickFlow that is the 7th call, well within the
    // limit of 20 the tests pass.
    for (int i = 0; i < limit; ++i) {
      if (Update() == SkeletonTracked) return true;
    }
    return false;
  }

  XnSkeletonJointTransformation Joint(XnSkeletonJoint joint) const {
    XnSkeletonJointTransformation transformation{};
    // The check is non-fatal because the method returns a value; after a failure the caller gets a
    // zeroed transformation.
    EXPECT_EQ(xnGetSkeletonJoint(GetSensorSession().userGenerator, 1, joint, &transformation),
              XN_STATUS_OK);
    return transformation;
  }

  bool ModelsUntouched() const {
    for (const auto& model : models_) {
      for (int slot = 0; slot < kJointBoneCount; ++slot) {
        // The comparison is exact, with no tolerance, so even a tiny rotation written to a joint
        // bone counts as a touch.
        if (!(model->bones[slot].poseLocalRotation == Matrix4::Identity())) return false;
      }
    }
    return true;
  }

  std::unique_ptr<BoneModel> models_[3];
  JointBoneMap maps_[3];
  float3 body_;
  TrackingState state_ = NoUser;
};

}  // namespace

TEST_F(TrackingUpdateTest, StatesGoFromNobodyToAUserToATrackedSkeleton) {
  OpenWith(kQuickFlow);
  std::vector<TrackingState> states;
  for (int frame = 1; frame <= 9; ++frame) {
    states.push_back(Update());
    if (frame < kFirstTrackedFrame) {
      EXPECT_TRUE(ModelsUntouched()) << "frame " << frame;
      EXPECT_EQ(body_.x, 0.0f);
    }
  }
  // Frames 1 and 2 have nobody, 3 to 6 a user still posing or calibrating, and 7 to 9 a tracked
  // skeleton.
  const std::vector<TrackingState> expected = {NoUser,    NoUser,    UserFound,
                                               UserFound, UserFound, UserFound,
                                               SkeletonTracked, SkeletonTracked, SkeletonTracked};
  EXPECT_EQ(states, expected);
  EXPECT_FALSE(ModelsUntouched());
}

TEST_F(TrackingUpdateTest, TheBodyPositionIsTheTorsoDividedByTen) {
  OpenWith(kQuickFlow);
  ASSERT_TRUE(UpdateUntilTracked(20));
  Update();
  const XnVector3D torso = Joint(XN_SKEL_TORSO).position.position;
  EXPECT_FLOAT_EQ(body_.x, torso.X / 10.0f);
  EXPECT_FLOAT_EQ(body_.y, torso.Y / 10.0f);
  EXPECT_FLOAT_EQ(body_.z, torso.Z / 10.0f);
  // Guards against both sides being zero: a torso about 2000 deep must come out near 200.
  EXPECT_NEAR(body_.z, 200.0f, 10.0f);
}

TEST_F(TrackingUpdateTest, AHalfConfidentTorsoPositionKeepsTheBodyWhereItWasButBonesMove) {
  OpenWith(kQuickFlow + "[confidence]\ntorso.position = 0.5\n");
  // Three distinct non-zero values, so that a body reset to zero or overwritten would show.
  body_ = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(UpdateUntilTracked(20));
  Update();
  EXPECT_EQ(body_.x, 1.0f);
  EXPECT_EQ(body_.y, 2.0f);
  EXPECT_EQ(body_.z, 3.0f);
  // Only the position's confidence was lowered, so the torso's orientation must still reach the
  // bone.
  EXPECT_MATRIX_NEAR(maps_[0].torso->poseWorldRotation,
                     JointOrientationToMatrix(Joint(XN_SKEL_TORSO).orientation.orientation.elements),
                     kPoseTolerance);
}

class ShoulderConfidenceTest : public TrackingUpdateTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(ShoulderConfidenceTest, DrivesTheShoulderOnlyAboveOneHalf) {
  const std::string confidence = GetParam();
  // The limit itself does not count as confident: 0.5 leaves the bone alone, 0.51 drives it.
  const bool driven = confidence != "0.5";
  OpenWith(kQuickFlow + "[confidence]\nleft_shoulder.orientation = " + confidence + "\n");
  ASSERT_TRUE(UpdateUntilTracked(20));
  for (const JointBoneMap& map : maps_) {
    // The user's left shoulder drives the model's right one; a skipped bone keeps its own
    // rotation and only turns with the torso.
    if (driven) {
      EXPECT_MATRIX_NEAR(
          map.rightShoulder->poseWorldRotation,
          JointOrientationToMatrix(Joint(XN_SKEL_LEFT_SHOULDER).orientation.orientation.elements),
          kPoseTolerance);
    } else {
      EXPECT_MATRIX_NEAR(map.rightShoulder->poseLocalRotation, Matrix4::Identity(), kFloatRounding);
    }
    // The other shoulder keeps its confidence, so it must be driven in both cases.
    EXPECT_MATRIX_NEAR(
        map.leftShoulder->poseWorldRotation,
        JointOrientationToMatrix(Joint(XN_SKEL_RIGHT_SHOULDER).orientation.orientation.elements),
        kPoseTolerance);
  }
}

// Test names may hold only letters, digits and underscores, so the confidence text with its dot
// cannot serve as one.
std::string EdgeName(const ::testing::TestParamInfo<const char*>& edge) {
  return std::string(edge.param) == "0.5" ? "OneHalf" : "JustAbove";
}

INSTANTIATE_TEST_SUITE_P(Edges, ShoulderConfidenceTest, ::testing::Values("0.5", "0.51"), EdgeName);

TEST_F(TrackingUpdateTest, TheUsersLeftShoulderReachesEveryModelsRightShoulder) {
  // The user raises the right arm; the left one stays level.
  OpenWithMotion(replay::TPoseBvh("RightArm", -90, 0, 0), kQuickFlow);
  ASSERT_TRUE(UpdateUntilTracked(20));
  const Matrix4 raised = JointOrientationToMatrix(
      Joint(XN_SKEL_RIGHT_SHOULDER).orientation.orientation.elements);
  // If the motion never reached the skeleton, both arms would be level and the crossed-over checks
  // below would pass without proving anything.
  EXPECT_NEAR(raised.m[0][1], -1.0f, kFloatRounding);  // not the identity
  for (auto& model : models_) {
    EXPECT_MATRIX_NEAR(BoneNamed(*model, u"XN_SKEL_RIGHT_SHOULDER").poseWorldRotation,
                       Matrix4::Identity(), kPoseTolerance);
    EXPECT_MATRIX_NEAR(BoneNamed(*model, u"XN_SKEL_LEFT_SHOULDER").poseWorldRotation, raised,
                       kPoseTolerance);
  }
}

TEST_F(TrackingUpdateTest, AnUntrackedFirstUserHidesATrackedSecondOne) {
  // The bystander is listed first and never calibrates; the performer behind is tracked.
  OpenWith(kQuickFlow + "second_user = before\n");
  body_ = {1.0f, 2.0f, 3.0f};
  // Fifteen frames go well past frame 7, so the performer is tracked by then and only the order of
  // the users keeps the state at UserFound.
  for (int frame = 0; frame < 15; ++frame) Update();
  EXPECT_TRUE(xnIsSkeletonTracking(GetSensorSession().userGenerator, 1));
  EXPECT_EQ(state_, UserFound);
  EXPECT_TRUE(ModelsUntouched());
  EXPECT_EQ(body_.x, 1.0f);
}

TEST_F(TrackingUpdateTest, ALostUserLeavesTheLastTrackedPose) {
  OpenWith(kQuickFlow + "lost = 12f\n");
  // Stops one frame short of the loss, so the pose saved below is the last tracked one and the
  // next Update is frame 12.
  for (int frame = 1; frame <= 11; ++frame) Update();
  ASSERT_EQ(state_, SkeletonTracked);
  const Matrix4 lastTorso = maps_[1].torso->poseWorldRotation;
  const float3 lastBody = body_;
  EXPECT_EQ(Update(), NoUser);
  Update();
  EXPECT_EQ(maps_[1].torso->poseWorldRotation, lastTorso);
  EXPECT_EQ(body_.x, lastBody.x);
  EXPECT_EQ(body_.z, lastBody.z);
}
