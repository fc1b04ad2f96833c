// A motion played by the replay sensor, recorded through libOpenNI, and played back by the
// replay sensor: every joint where the original had it, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "replay/BodyMapping.h"
#include "replay/BuiltinDance.h"
#include "replay/Bvh.h"
#include "replay/BvhClip.h"
#include "replay/testing/ReplayInstallation.h"
#include "tests/record/RecorderProcess.h"

namespace {

using body::Joint;
using replay::BodyPose;

constexpr double kPositionToleranceMm = 10.0;
constexpr double kOrientationToleranceDegrees = 1.0;
constexpr double kSensorRate = 30.0;  // the replay sensor's frames a second
constexpr double kRecordedSeconds = 8.0;

// The bodies the replay sensor shows for a motion, one a sensor frame, as its settings place it.
class PlayedMotion {
 public:
  PlayedMotion(std::unique_ptr<replay::MotionClip> clip, double heightMm, bool loop)
      : clip_(std::move(clip)), loop_(loop) {
    clip_->Sample(0.0, pose_);
    replay::BodyPlacement placement;
    placement.heightMm = heightMm;
    std::string error;
    EXPECT_TRUE(mapper_.Init(clip_->GetSkeleton(), pose_, placement, error)) << error;
  }

  // The body of sensor frame n, the motion looping (the replay sensor's default) or not.
  BodyPose Frame(int n) {
    const double duration = clip_->Duration();
    const double seconds = n / kSensorRate;
    clip_->Sample(
        loop_ && duration > 0.0 ? std::fmod(seconds, duration) : std::min(seconds, duration),
        pose_);
    BodyPose body;
    mapper_.Map(pose_, body);
    return body;
  }

 private:
  std::unique_ptr<replay::MotionClip> clip_;
  replay::SkeletonPose pose_;
  replay::BodyMapper mapper_;
  bool loop_;
};

std::unique_ptr<replay::MotionClip> LoadClip(const std::string& file) {
  if (file.empty()) return std::make_unique<replay::BuiltinDance>();
  replay::BvhMotion motion;
  std::string error;
  EXPECT_TRUE(replay::ReadBvhFile(file, motion, error)) << error;
  return std::make_unique<replay::BvhClip>(std::move(motion));
}

// The rest pose's height in the file's units, which the replay sensor scales to its height.
double RestHeight(const replay::MotionClip& clip) {
  replay::SkeletonPose rest;
  replay::SetRestPose(clip.GetSkeleton(), rest);
  std::vector<replay::Mat3> rotations;
  std::vector<replay::Vec3> positions;
  replay::ComputeWorldTransforms(clip.GetSkeleton(), rest, rotations, positions);
  double lowest = positions[0].y(), highest = positions[0].y();
  for (const replay::Vec3& position : positions) {
    lowest = std::min(lowest, position.y());
    highest = std::max(highest, position.y());
  }
  return highest - lowest;
}

double AngleDegrees(const replay::Mat3& a, const replay::Mat3& b) {
  const double cosine = std::clamp(((a.transpose() * b).trace() - 1.0) / 2.0, -1.0, 1.0);
  return std::acos(cosine) * 180.0 / std::numbers::pi;
}

double OrientationError(const BodyPose& a, const BodyPose& b) {
  double worst = 0.0;
  for (Joint joint : body::kAllJoints) {
    worst = std::max(worst, AngleDegrees(a[joint].orientation, b[joint].orientation));
  }
  return worst;
}

struct RoundTripCase {
  const char* name;
  std::string file;  // empty: the built-in dance
};
void PrintTo(const RoundTripCase& clip, std::ostream* out) { *out << clip.name; }

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, PlaysBackWhatTheSensorShowed) {
  const RoundTripCase& clip = GetParam();
  std::string settings = "[sensor]\npacing = freerun\n";
  if (!clip.file.empty()) settings += "[motion]\nfile = \"" + clip.file + "\"\n";
  replay::ReplayInstallation installation(settings);
  const std::string recorded = installation.Root() + "/recorded.bvh";
  std::vector<std::string> lines;
  ASSERT_EQ(RunRecorder({recorded, "--seconds", std::to_string(kRecordedSeconds)}, lines), 0)
      << ::testing::PrintToString(lines);

  PlayedMotion original(LoadClip(clip.file), 1700.0, true);
  std::unique_ptr<replay::MotionClip> recordedClip = LoadClip(recorded);
  ASSERT_TRUE(recordedClip);
  const double frames = std::round(recordedClip->Duration() * kSensorRate) + 1;
  EXPECT_EQ(frames, kRecordedSeconds * kSensorRate + 1);
  // Played at its own size: the replay sensor's height set to the recording's rest pose.
  const double heightMm = RestHeight(*recordedClip) * 10.0;
  PlayedMotion playback(std::move(recordedClip), heightMm, false);

  // The recording starts once the user is tracked: the sensor frame its first frame shows.
  const BodyPose first = playback.Frame(0);
  int start = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int n = 0; n < 20 * kSensorRate; ++n) {
    const double error = OrientationError(first, original.Frame(n));
    if (error < best) best = error, start = n;
  }
  ASSERT_LT(best, kOrientationToleranceDegrees);
  // The replay sensor puts every motion's first torso straight in front of it; the height stays.
  replay::Vec3 placement =
      first[Joint::Torso].position - original.Frame(start)[Joint::Torso].position;
  EXPECT_NEAR(placement.y(), 0.0, kPositionToleranceMm);
  placement.y() = 0.0;

  for (int k = 1; k < frames; ++k) {
    const BodyPose played = playback.Frame(k);
    const BodyPose shown = original.Frame(start + k);
    for (Joint joint : body::kAllJoints) {
      SCOPED_TRACE(::testing::Message() << "frame " << k << ", " << body::JointSettingsName(joint));
      const double distance = (played[joint].position - placement - shown[joint].position).norm();
      ASSERT_LE(distance, kPositionToleranceMm);
      ASSERT_LE(AngleDegrees(played[joint].orientation, shown[joint].orientation),
                kOrientationToleranceDegrees);
    }
  }
}

// A joint reported without confidence keeps the rotation it had against its parent, while the
// rest of the body dances on.
TEST(RecordedConfidenceTest, AnUnsureJointKeepsItsLastRotation) {
  replay::ReplayInstallation installation(
      "[sensor]\npacing = freerun\n[confidence]\nleft_elbow.orientation = 0.2\n");
  const std::string recorded = installation.Root() + "/recorded.bvh";
  std::vector<std::string> lines;
  ASSERT_EQ(RunRecorder({recorded, "--seconds", "2"}, lines), 0) << ::testing::PrintToString(lines);
  std::unique_ptr<replay::MotionClip> clip = LoadClip(recorded);
  const double heightMm = RestHeight(*clip) * 10.0;
  PlayedMotion playback(std::move(clip), heightMm, false);
  const auto bend = [](const BodyPose& body, Joint parent, Joint joint) -> replay::Mat3 {
    return body[parent].orientation.transpose() * body[joint].orientation;
  };
  const BodyPose first = playback.Frame(0);
  double leftChange = 0.0, rightChange = 0.0;
  for (int k = 1; k <= 2 * kSensorRate; ++k) {
    const BodyPose played = playback.Frame(k);
    leftChange =
        std::max(leftChange, AngleDegrees(bend(first, Joint::LeftShoulder, Joint::LeftElbow),
                                          bend(played, Joint::LeftShoulder, Joint::LeftElbow)));
    rightChange =
        std::max(rightChange, AngleDegrees(bend(first, Joint::RightShoulder, Joint::RightElbow),
                                           bend(played, Joint::RightShoulder, Joint::RightElbow)));
  }
  EXPECT_LT(leftChange, 0.01);
  EXPECT_GT(rightChange, 10.0);  // the dance moves the elbows
}

std::string Sample(const char* name) { return std::string(SORVELIN_BVH_SAMPLES "/") + name; }

INSTANTIATE_TEST_SUITE_P(Clips, RoundTripTest,
                         ::testing::Values(RoundTripCase{"BuiltinDance", ""},
                                           RoundTripCase{"Cmu01_01", Sample("01_01.bvh")},
                                           RoundTripCase{"Cmu01_03", Sample("01_03.bvh")},
                                           RoundTripCase{"BoxingToes", Sample("Boxing_Toes.bvh")}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
