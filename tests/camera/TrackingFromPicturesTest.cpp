// The camera module's tracking on pictures a webcam would see, made by our own tools: the
// bundled ballerina posed by motions, and the bundled robot in the calibration pose, drawn
// through the replay sensor's pinhole camera and flipped to the camera's side, then run through
// the real pose network with its real weights. The figures are measured in bench/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "camera/CalibratedUser.h"
#include "camera/PersonFlow.h"
#include "camera/PoseObserver.h"
#include "camera/testing/BodyLandmarks.h"
#include "camera/testing/RenderedClip.h"
#include "tests/camera/BodyComparison.h"

using namespace camera;
using body::Joint;

namespace {

constexpr double kReplayFieldOfView = 62.7;  // 525 pixels of focal length at 640 wide
constexpr double kPsiRate = 10.0;
constexpr int kBlankPictures = 15;  // 1.5 s of nobody, past the default lost_after
constexpr double kCmuRate = 1.0;
constexpr double kCmuSeconds = 12.0;
const char* const kCmuClips[] = {"01_03.bvh", "Boxing_Toes.bvh"};

std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class TrackingFromPicturesTest : public ::testing::Test {
 protected:
  struct Rendered {
    std::string folder;
    std::vector<double> times;
  };

  static void SetUpTestSuite() {
    scratch_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("camera-pictures-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*scratch_);
    models_ = new std::vector<std::string>{std::string(SORVELIN_PRODUCT_FOLDER) + "/Aria.vks"};
    psiModels_ = new std::vector<std::string>{std::string(SORVELIN_PRODUCT_FOLDER) + "/Aria.vks",
                                              std::string(SORVELIN_PRODUCT_FOLDER) + "/Tock.vks"};
    const std::string psiMotion = (*scratch_ / "psi.bvh").string();
    std::ofstream(psiMotion) << PsiMotionBvh();
    rendered_ = new std::map<std::string, Rendered>;
    for (const std::string& model : *psiModels_) {
      ClipRendering psi{SORVELIN_MODEL_TOOL, model, psiMotion, 3000.0, kPsiRate, 0.0, 4.0, kBlankPictures};
      Render("psi " + model, psi);
    }
    for (const std::string& model : *models_) {
      for (const char* clip : kCmuClips) {
        ClipRendering cmu{SORVELIN_MODEL_TOOL, model, std::string(SORVELIN_BVH_SAMPLES) + "/" + clip, 3000.0,
                          kCmuRate, 0.0, kCmuSeconds, 0};
        Render(std::string(clip) + " " + model, cmu);
      }
    }
  }

  static void Render(const std::string& name, const ClipRendering& clip) {
    Rendered rendered{(*scratch_ / std::to_string(rendered_->size())).string(), {}};
    std::filesystem::create_directories(rendered.folder);
    std::string error;
    ASSERT_TRUE(RenderClip(clip, rendered.folder, rendered.times, error)) << error;
    (*rendered_)[name] = rendered;
  }

  static void TearDownTestSuite() {
    std::filesystem::remove_all(*scratch_);
    delete scratch_;
    delete models_;
    delete psiModels_;
    delete rendered_;
  }

  static std::unique_ptr<PoseObserver> Observer() {
    CameraSettings settings;
    settings.fieldOfViewDegrees = kReplayFieldOfView;
    std::string error;
    std::unique_ptr<PoseObserver> observer = PoseObserver::Create(settings, SORVELIN_POSE_WEIGHTS, error);
    EXPECT_TRUE(observer) << error;
    return observer;
  }

  static std::filesystem::path* scratch_;
  static std::vector<std::string>* models_;     // posed by the CMU clips
  static std::vector<std::string>* psiModels_;  // in the calibration pose
  static std::map<std::string, Rendered>* rendered_;
};

std::filesystem::path* TrackingFromPicturesTest::scratch_ = nullptr;
std::vector<std::string>* TrackingFromPicturesTest::models_ = nullptr;
std::vector<std::string>* TrackingFromPicturesTest::psiModels_ = nullptr;
std::map<std::string, TrackingFromPicturesTest::Rendered>* TrackingFromPicturesTest::rendered_ = nullptr;

// Events as the program's session handles them: detection on a new user, calibration on the
// pose, tracking on success.
class ProgramLikeClient : public FlowEvents {
 public:
  explicit ProgramLikeClient(PersonFlow& flow) : flow_(flow) {}
  std::vector<std::pair<std::string, double>> events;
  double now = 0.0;

  void OnNewUser(std::uint32_t user) override {
    Add("NewUser");
    flow_.StartPoseDetection("Psi", user);
  }
  void OnUserExit(std::uint32_t) override { Add("UserExit"); }
  void OnLostUser(std::uint32_t) override { Add("LostUser"); }
  void OnPoseDetected(const std::string&, std::uint32_t user) override {
    Add("PoseDetected");
    flow_.StopPoseDetection(user);
    flow_.RequestCalibration(user, true);
  }
  void OnOutOfPose(const std::string&, std::uint32_t) override { Add("OutOfPose"); }
  void OnCalibrationStart(std::uint32_t) override { Add("CalibrationStart"); }
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override {
    Add(result == CalibrationResult::Success ? "CalibrationSuccess" : "CalibrationFailure");
    if (result == CalibrationResult::Success) flow_.StartTracking(user);
  }

  double When(const std::string& name) const {
    for (const auto& [event, seconds] : events) {
      if (event == name) return seconds;
    }
    return -1.0;
  }

 private:
  void Add(const std::string& name) { events.emplace_back(name, now); }
  PersonFlow& flow_;
};

TEST_F(TrackingFromPicturesTest, ThePsiPoseIsRecognisedCalibratedAndTheLeavingPersonLost) {
  for (const std::string& model : *psiModels_) {
    SCOPED_TRACE(model);
    const Rendered& rendered = rendered_->at("psi " + model);
    std::unique_ptr<PoseObserver> observer = Observer();
    ASSERT_TRUE(observer);
    CameraSettings settings;
    PersonFlow flow(settings);
    ProgramLikeClient client(flow);
    const std::vector<std::string> pictures = PicturesIn(rendered.folder);
    ASSERT_EQ(pictures.size(), rendered.times.size() + kBlankPictures);
    bool trackedInPsi = false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      client.now = static_cast<double>(i) / kPsiRate;
      const cv::Mat picture = cv::imread(pictures[i]);
      flow.Advance(Observation{client.now, observer->Observe(picture, client.now)}, client.now, client);
      trackedInPsi = trackedInPsi || (flow.IsTracking(flow.User()) && client.now < kPsiEndSeconds);
    }
    EXPECT_EQ(client.When("NewUser"), (kNewUserPictures - 1) / kPsiRate);
    const double seen = client.When("PoseDetected");
    EXPECT_GE(seen, kPsiStartSeconds);
    EXPECT_LE(seen, kPsiStartSeconds + 1.0);  // within a second of the pose being taken
    EXPECT_GT(client.When("CalibrationSuccess"), seen);
    EXPECT_LT(client.When("CalibrationSuccess"), kPsiEndSeconds);
    EXPECT_TRUE(trackedInPsi);
    EXPECT_EQ(client.When("CalibrationFailure"), -1.0);
    const double left = static_cast<double>(rendered.times.size()) / kPsiRate;
    EXPECT_NEAR(client.When("LostUser"), left + settings.lostAfterSeconds, 2.0 / kPsiRate);
    EXPECT_EQ(client.When("UserExit"), client.When("LostUser"));
  }
}

// Once calibrated, the user's skeleton comes from the measured lengths: through the rest of the
// pose and the arms coming down it follows the replay module's, left on the left.
TEST_F(TrackingFromPicturesTest, TheCalibratedUsersSkeletonFollowsThePictures) {
  ClipBodies clip;
  std::string error;
  ASSERT_TRUE(clip.LoadText(PsiMotionBvh(), error, 3000.0)) << error;
  for (const std::string& model : *psiModels_) {
    SCOPED_TRACE(model);
    const Rendered& rendered = rendered_->at("psi " + model);
    std::unique_ptr<PoseObserver> observer = Observer();
    ASSERT_TRUE(observer);
    CameraSettings settings;
    PersonFlow flow(settings);
    CalibratedUser user;
    ProgramLikeClient client(flow);
    const std::vector<std::string> pictures = PicturesIn(rendered.folder);
    std::vector<double> angles;
    int compared = 0, swapped = 0;
    for (std::size_t i = 0; i < rendered.times.size(); ++i) {
      client.now = rendered.times[i];
      const Observation observation{client.now, observer->Observe(cv::imread(pictures[i]), client.now)};
      flow.Advance(observation, client.now, client);
      user.Advance(flow, observation);
      if (!flow.IsCalibrated(flow.User()) || !observation.body) continue;
      const nimodule::BodyPose truth = clip.At(client.now);
      const nimodule::BodyPose& seen = user.Body(flow).pose;
      ++compared;
      const replay::Vec3 across = truth[Joint::LeftShoulder].position - truth[Joint::RightShoulder].position;
      if ((seen[Joint::LeftShoulder].position - seen[Joint::RightShoulder].position).dot(across) < 0) ++swapped;
      for (Joint joint : kDrivenJoints) angles.push_back(BoneAngle(truth, seen, joint));
    }
    ASSERT_GE(compared, 10);
    EXPECT_EQ(swapped, 0);
    std::sort(angles.begin(), angles.end());
    EXPECT_LT(angles[angles.size() / 2], 15.0);
  }
}

// A person in one picture among pictures of nobody, however surely the network sees them, is
// no user.
TEST_F(TrackingFromPicturesTest, APersonGlimpsedInOnePictureIsNoUser) {
  const Rendered& rendered = rendered_->at("psi " + psiModels_->front());
  const std::vector<std::string> pictures = PicturesIn(rendered.folder);
  const std::string nobody = pictures.back();  // after the motion, the pictures are black
  std::unique_ptr<PoseObserver> observer = Observer();
  ASSERT_TRUE(observer);
  CameraSettings settings;
  PersonFlow flow(settings);
  ProgramLikeClient client(flow);
  bool someoneSeen = false;
  for (int i = 0; i < 12; ++i) {
    client.now = i / kPsiRate;
    const std::optional<SolvedBody> body = observer->Observe(cv::imread(i == 3 ? pictures[15] : nobody), client.now);
    someoneSeen = someoneSeen || body.has_value();
    flow.Advance(Observation{client.now, body}, client.now, client);
  }
  ASSERT_TRUE(someoneSeen);
  EXPECT_EQ(client.When("NewUser"), -1.0);
}

// The skeleton against the replay module's for the same clip and moment: joint positions after
// aligning the torsos, and the directions of the nine bones the program drives.
TEST_F(TrackingFromPicturesTest, SkeletonsFollowTheReplayModulesOnRenderedClips) {
  for (const std::string& model : *models_) {
    for (const char* clipName : kCmuClips) {
      SCOPED_TRACE(model + " " + clipName);
      const Rendered& rendered = rendered_->at(std::string(clipName) + " " + model);
      ClipBodies clip;
      std::string error;
      ASSERT_TRUE(clip.Load(std::string(SORVELIN_BVH_SAMPLES) + "/" + clipName, error, 3000.0)) << error;
      std::unique_ptr<PoseObserver> observer = Observer();
      ASSERT_TRUE(observer);
      std::vector<double> angles, distances;
      int found = 0;
      for (std::size_t i = 0; i < rendered.times.size(); ++i) {
        const cv::Mat picture = cv::imread(PicturesIn(rendered.folder)[i]);
        const std::optional<SolvedBody> solved = observer->Observe(picture, rendered.times[i]);
        const nimodule::BodyPose body = clip.At(rendered.times[i]);
        if (!InView(LandmarksOfBody(body, ReplaySensorCamera()), 640, 480)) continue;
        if (!solved) continue;
        ++found;
        for (Joint joint : kDrivenJoints) angles.push_back(BoneAngle(body, solved->pose, joint));
        const replay::Vec3 shift = body[Joint::Torso].position - solved->pose[Joint::Torso].position;
        for (int j = 0; j < body::kJointCount; ++j) {
          const replay::Vec3 moved = solved->pose.joints[j].position + shift;
          distances.push_back((moved - body.joints[j].position).norm());
        }
      }
      ASSERT_GE(found, static_cast<int>(rendered.times.size()) / 2);
      std::sort(angles.begin(), angles.end());
      std::sort(distances.begin(), distances.end());
      // Bones swapped between sides or turned about the wrong axis give tens of degrees more.
      EXPECT_LT(angles[angles.size() / 2], 25.0);
      // A dancer's proportions are not the actor's: a joint lies within a hand's breadth or two.
      EXPECT_LT(distances[distances.size() / 2], 150.0);
    }
  }
}

}  // namespace
