// The replay module's skeletons for three real captures, held against a recorded copy: any
// change to the motion reading, the body mapping or the maths under them shows here, beyond
// float rounding. SORVELIN_WRITE_GOLDEN=1 rewrites the copy from the code as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/BodyMapping.h"
#include "replay/Bvh.h"
#include "replay/BvhClip.h"

using namespace replay;

namespace {

const char* const kClips[] = {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"};
constexpr int kMoments = 6;  // evenly over each clip, both ends included
constexpr int kValuesPerJoint = 12;  // position, then the orientation row by row

// What OpenNI receives: floats. Two values agree when they are within a few float steps.
bool WithinFloatRounding(double expected, double actual) {
  const double magnitude = std::max(1.0, std::fabs(expected));
  return std::fabs(expected - actual) <= 4.0 * 1.2e-7 * magnitude;
}

// One line per joint and moment: "clip moment joint" then the twelve values.
std::vector<std::string> SkeletonLines(const std::string& path, const std::string& clipName,
                                       bool mirrored) {
  BvhMotion motion;
  std::string error;
  EXPECT_TRUE(ReadBvhFile(path, motion, error)) << error;
  const BvhClip clip(std::move(motion));
  SkeletonPose pose;
  pose.localRotations.resize(clip.GetSkeleton().joints.size());
  pose.localTranslations.resize(clip.GetSkeleton().joints.size());
  clip.Sample(0.0, pose);
  BodyMapper mapper;
  EXPECT_TRUE(mapper.Init(clip.GetSkeleton(), pose, BodyPlacement{}, error)) << error;
  std::vector<std::string> lines;
  for (int moment = 0; moment < kMoments; ++moment) {
    clip.Sample(clip.Duration() * moment / (kMoments - 1), pose);
    BodyPose mapped;
    mapper.Map(pose, mapped);
    if (mirrored) mapped = Mirrored(mapped);
    for (int joint = 0; joint < body::kJointCount; ++joint) {
      const JointState& state = mapped.joints[joint];
      const double values[kValuesPerJoint] = {
          state.position.x(),          state.position.y(),          state.position.z(),
          state.orientation(0, 0), state.orientation(0, 1), state.orientation(0, 2),
          state.orientation(1, 0), state.orientation(1, 1), state.orientation(1, 2),
          state.orientation(2, 0), state.orientation(2, 1), state.orientation(2, 2)};
      std::ostringstream line;
      line.precision(9);
      line << clipName << (mirrored ? "+mirror" : "") << ' ' << moment << ' '
           << body::kJoints[static_cast<std::size_t>(joint)].settingsName;
      for (double value : values) line << ' ' << static_cast<float>(value);
      lines.push_back(line.str());
    }
  }
  return lines;
}

// Compares two lines field by field: the same labels, the values within float rounding.
void ExpectSameSkeletonLine(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected), got(actual);
  std::string wantClip, gotClip, wantJoint, gotJoint;
  int wantMoment = 0, gotMoment = 0;
  want >> wantClip >> wantMoment >> wantJoint;
  got >> gotClip >> gotMoment >> gotJoint;
  ASSERT_EQ(gotClip, wantClip);
  ASSERT_EQ(gotMoment, wantMoment);
  ASSERT_EQ(gotJoint, wantJoint);
  for (int i = 0; i < kValuesPerJoint; ++i) {
    double wantValue = 0.0, gotValue = 0.0;
    ASSERT_TRUE(want >> wantValue) << expected;
    ASSERT_TRUE(got >> gotValue) << actual;
    EXPECT_TRUE(WithinFloatRounding(wantValue, gotValue))
        << wantJoint << " value " << i << ": recorded " << wantValue << ", now " << gotValue;
  }
}

}  // namespace

TEST(CmuSkeletonsTest, TheCapturesGiveTheRecordedSkeletons) {
  std::vector<std::string> lines;
  for (const char* clip : kClips) {
    const std::string path = std::string(SORVELIN_BVH_SAMPLES) + "/" + clip;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels is not installed";
    const auto append = [&lines](std::vector<std::string> more) {
      lines.insert(lines.end(), more.begin(), more.end());
    };
    append(SkeletonLines(path, clip, false));
    // The mirrored body once: it is the same body reflected.
    if (clip == kClips[0]) append(SkeletonLines(path, clip, true));
  }
  const char* const golden = SORVELIN_REPLAY_GOLDEN "/cmu_skeletons.txt";
  const char* const write = std::getenv("SORVELIN_WRITE_GOLDEN");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream out(golden);
    for (const std::string& line : lines) out << line << '\n';
    ASSERT_TRUE(out.good()) << golden;
    GTEST_SKIP() << "wrote " << golden;
  }
  std::ifstream in(golden);
  ASSERT_TRUE(in.good()) << golden;
  std::vector<std::string> recorded;
  for (std::string line; std::getline(in, line);) recorded.push_back(line);
  ASSERT_EQ(recorded.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(recorded[i].substr(0, recorded[i].find(' ', recorded[i].find(' ') + 1)));
    ExpectSameSkeletonLine(recorded[i], lines[i]);
  }
}
