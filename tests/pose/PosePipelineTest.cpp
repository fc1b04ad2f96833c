// The whole pipeline on real pictures: Debian's photo of a footballer, pictures with nobody in
// them, the same photo in other forms and sizes, a short sequence, and broken weights.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pose/PoseFrame.h"
#include "pose/PosePipeline.h"
#include "tests/pose/PoseTestSetup.h"

namespace {

using pose_test::kMessi;
using pose_test::MakePipeline;

// Hand-checked on the photo (548 x 342): where each joint is, in picture pixels.
struct Joint {
  const char* name;
  int landmark;
  float x, y;
};
// The order matters as well as the landmark numbers, since the sequence test takes entry 0 as the
// nose and entry 7 as the left hip (landmark 23).
constexpr Joint kMessiJoints[] = {
    {"nose", 0, 249, 116},          {"left shoulder", 11, 264, 128},
    {"right shoulder", 12, 203, 134}, {"left elbow", 13, 306, 149},
    {"right elbow", 14, 158, 124},  {"left wrist", 15, 348, 163},
    {"right wrist", 16, 108, 107},  {"left hip", 23, 285, 217},
    {"right hip", 24, 247, 231},    {"left knee", 25, 339, 240},
    {"right knee", 26, 229, 268},   {"left ankle", 27, 400, 265},
    {"right ankle", 28, 281, 306}};
// A head is about 40 pixels tall in the photo.
constexpr float kJointTolerance = 12.0f;

// imread returns an empty Mat instead of throwing when the photo is missing. EXPECT records that
// but does not stop the test, so the caller goes on with the empty picture.
cv::Mat Messi() {
  cv::Mat picture = cv::imread(kMessi, cv::IMREAD_COLOR);
  EXPECT_FALSE(picture.empty()) << kMessi << " (opencv-doc)";
  return picture;
}

// Checks the joints of a pose found in the photo scaled by scale.
void ExpectMessiJoints(const pose::PoseFrame& frame, float scale, float tolerance) {
  // A failed ASSERT leaves only this helper, so the joints of an empty frame are not compared, but
  // the calling test carries on.
  ASSERT_TRUE(frame.found);
  EXPECT_GT(frame.poseFlag, 0.9f);
  for (const Joint& joint : kMessiJoints) {
    SCOPED_TRACE(joint.name);
    const pose::ImageLandmark& landmark = frame.landmarks[joint.landmark];
    // Dividing by the scale brings the landmark back to photo pixels, so the tolerance is in photo
    // pixels too. At scale 12 a nose at x 2988 gives 249, and a tolerance of 12 allows 144 pixels
    // in the enlarged picture.
    EXPECT_NEAR(landmark.x / scale, joint.x, tolerance);
    EXPECT_NEAR(landmark.y / scale, joint.y, tolerance);
    EXPECT_GT(landmark.visibility, 0.5f);
  }
}

TEST(PosePipeline, FindsTheFootballersJoints) {
  auto pipeline = MakePipeline();
  ASSERT_TRUE(pipeline);
  const pose::PoseFrame frame = pipeline->Process(Messi(), 0.0);
  ExpectMessiJoints(frame, 1.0f, kJointTolerance);
  EXPECT_EQ(pipeline->DetectorRuns(), 1);
  // World landmarks: metres about the hips' midpoint, y down, x to the picture's right.
  const pose::WorldLandmark& leftHip = frame.world[23];
  const pose::WorldLandmark& rightHip = frame.world[24];
  // The sum is twice the midpoint, so 0.02 here holds the midpoint to within a centimetre of the
  // origin.
  EXPECT_NEAR(leftHip.x + rightHip.x, 0.0f, 0.02f);
  EXPECT_NEAR(leftHip.y + rightHip.y, 0.0f, 0.02f);
  EXPECT_LT(frame.world[0].y, -0.3f);         // the nose above the hips
  EXPECT_GT(frame.world[15].x, frame.world[16].x);  // his left wrist on the picture's right
  // Depth is left out: the width is measured in the picture's plane only.
  const float hipWidth = std::hypot(leftHip.x - rightHip.x, leftHip.y - rightHip.y);
  EXPECT_GT(hipWidth, 0.1f);
  EXPECT_LT(hipWidth, 0.4f);
}

TEST(PosePipeline, TheOtherLandmarkNetworksFindHimToo) {
  for (const pose::LandmarkModel model : {pose::LandmarkModel::Lite, pose::LandmarkModel::Heavy}) {
    SCOPED_TRACE(pose::LandmarkFileName(model));
    auto pipeline = MakePipeline(model);
    ASSERT_TRUE(pipeline);
    ExpectMessiJoints(pipeline->Process(Messi(), 0.0), 1.0f, 2.0f * kJointTolerance);
  }
}

TEST(PosePipeline, FindsNobodyWhereNobodyIs) {
  cv::Mat noise(360, 480, CV_8UC3);
  cv::randu(noise, 0, 256);
  // The pitch case takes rows 320 to 341, the photo's last 22, which is still above the 16-pixel
  // side that CheckPicture accepts.
  const struct {
    const char* name;
    cv::Mat picture;
  } kCases[] = {
      {"black", cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0))},
      {"white", cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255))},
      {"noise", noise},
      {"fruit", cv::imread("/usr/share/doc/opencv-doc/examples/data/fruits.jpg")},
      {"building", cv::imread("/usr/share/doc/opencv-doc/examples/data/building.jpg")},
      {"the pitch below the player", Messi()(cv::Rect(0, 320, 548, 22)).clone()},
  };
  auto pipeline = MakePipeline();
  ASSERT_TRUE(pipeline);
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    // An unreadable file gives an empty picture, which Process also answers with nobody found.
    // Without this check the case would pass having tested nothing.
    ASSERT_FALSE(test.picture.empty());
    // Dropping the track makes the cases independent of their order.
    pipeline->Reset();
    EXPECT_FALSE(pipeline->Process(test.picture, 0.0).found);
  }
}

TEST(PosePipeline, ReadsEveryFormAndSizeOfThePicture) {
  const cv::Mat messi = Messi();
  cv::Mat grey, greyAsColour, rgba, large, half;
  cv::cvtColor(messi, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, greyAsColour, cv::COLOR_GRAY2BGR);
  cv::cvtColor(messi, rgba, cv::COLOR_BGR2BGRA);
  // Both sides stay under the 16384 pixels above which a picture is refused.
  cv::resize(messi, large, {}, 12.0, 12.0, cv::INTER_LINEAR);  // 6576 x 4104
  cv::resize(messi, half, {}, 0.5, 0.5, cv::INTER_AREA);       // 274 x 171
  auto pipeline = MakePipeline();
  ASSERT_TRUE(pipeline);
  // The forms share one loaded pipeline, so it is reset before each picture. Otherwise a picture
  // could be tracked from the one before it instead of being detected by itself, and the
  // comparisons would depend on the order.
  const auto process = [&](const cv::Mat& picture) {
    pipeline->Reset();
    return pipeline->Process(picture, 0.0);
  };
  const pose::PoseFrame colour = process(messi);

  // Pictures in other forms are read as their colour equivalents, landmark for landmark.
  const struct {
    // Each pair should give the network the same colours: adding alpha leaves blue, green and red
    // as they were, and grey turned to BGR repeats its value in three channels.
    const char* name;
    cv::Mat picture, equivalent;
  } kForms[] = {{"with alpha", rgba, messi},
                {"grey", grey, greyAsColour},
                {"a window into a larger picture", cv::Mat(large, cv::Rect(0, 0, 6576, 4104)),
                 large.clone()}};
  for (const auto& test : kForms) {
    SCOPED_TRACE(test.name);
    const pose::PoseFrame frame = process(test.picture);
    const pose::PoseFrame expected = process(test.equivalent);
    EXPECT_EQ(frame.found, expected.found);
    // When neither picture yields a person there are no joints to compare, and agreeing on that is
    // enough. This matters for grey, where the detector may miss him in both forms.
    for (int i = 0; i < pose::kLandmarkCount && frame.found; ++i) {
      EXPECT_FLOAT_EQ(frame.landmarks[i].x, expected.landmarks[i].x);
      EXPECT_FLOAT_EQ(frame.landmarks[i].y, expected.landmarks[i].y);
    }
  }
  ExpectMessiJoints(colour, 1.0f, kJointTolerance);

  // Far larger and smaller than the network's input.
  {
    SCOPED_TRACE("twelve times larger");
    ExpectMessiJoints(process(large), 12.0f, kJointTolerance);
  }
  {
    SCOPED_TRACE("half the size");
    ExpectMessiJoints(process(half), 0.5f, 2.0f * kJointTolerance);
  }
  {
    // The detector barely sees him without colour, but tracking from a colour frame holds on.
    SCOPED_TRACE("grey, tracked");
    pipeline->Reset();
    // This frame's result is not checked here. It is needed for the track it leaves behind, which
    // the grey frame then starts from, so there must be no reset between the two.
    pipeline->Process(messi, 0.0);
    ExpectMessiJoints(pipeline->Process(grey, 0.1), 1.0f, 3.0f * kJointTolerance);
  }

  // Tiny pictures go through whole: a person may or may not be found, never a bad number.
  for (const cv::Size size : {cv::Size(16, 16), cv::Size(40, 25), cv::Size(16, 600)}) {
    SCOPED_TRACE(testing::Message() << size);
    cv::Mat tiny;
    // The size is given outright, so proportions are not kept: 16 x 600 squeezes the width about
    // 34 times while stretching the height.
    cv::resize(messi, tiny, size, 0, 0, cv::INTER_AREA);
    const pose::PoseFrame frame = process(tiny);
    // Landmarks are checked whether or not somebody was found, so a frame without a person must
    // hold finite numbers as well.
    for (const pose::ImageLandmark& landmark : frame.landmarks) {
      EXPECT_TRUE(std::isfinite(landmark.x) && std::isfinite(landmark.y));
    }
  }
}

TEST(PosePipeline, RefusesPicturesItCannotRead) {
  // Each picture breaks one rule. The last two sit one pixel outside the limits: 15 against a
  // smallest side of 16, and 16385 against a largest of 16384.
  const struct {
    const char* name;
    cv::Mat picture;
  } kCases[] = {
      {"empty", cv::Mat()},
      {"two channels", cv::Mat(100, 100, CV_8UC2, cv::Scalar::all(50))},
      {"floating point", cv::Mat(100, 100, CV_32FC3, cv::Scalar::all(0.5))},
      {"a 15-pixel side", cv::Mat(15, 400, CV_8UC3, cv::Scalar::all(50))},
      {"a side over 16384 pixels", cv::Mat(16, 16385, CV_8UC1, cv::Scalar::all(50))},
  };
  auto pipeline = MakePipeline();
  ASSERT_TRUE(pipeline);
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    // CheckPicture answers with the reason for refusing, and an empty string means the picture is
    // accepted.
    EXPECT_FALSE(pose::PosePipeline::CheckPicture(test.picture).empty());
    EXPECT_FALSE(pipeline->Process(test.picture, 0.0).found);
  }
  // The refusal has to come before the detector is run, not after it finds nothing.
  EXPECT_EQ(pipeline->DetectorRuns(), 0);
  // The smallest accepted size, just beside the 15-pixel case. The pixels are left unset, as only
  // the shape and type matter here.
  EXPECT_EQ(pose::PosePipeline::CheckPicture(cv::Mat(16, 16, CV_8UC3)), "");
}

TEST(PosePipeline, TracksThroughASequenceAfterOneDetection) {
  // The player slides right by 6 pixels a frame: tracking alone must follow him.
  const cv::Mat messi = Messi();
  auto pipeline = MakePipeline();
  ASSERT_TRUE(pipeline);
  constexpr int kFrames = 8;
  constexpr float kStep = 6.0f;
  float firstRegionX = 0.0f;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    cv::Mat shifted;
    // Without WARP_INVERSE_MAP, warpAffine takes the matrix as going from source to destination,
    // so a positive offset moves him right: 0 pixels in frame 0, 42 in frame 7. The replicated
    // border fills the gap on the left with the edge's colours instead of a black strip.
    const cv::Matx23f move(1, 0, kStep * static_cast<float>(i), 0, 1, 0);
    cv::warpAffine(messi, shifted, move, messi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const pose::PoseFrame frame = pipeline->Process(shifted, i / 30.0);
    ASSERT_TRUE(frame.found);
    const float shift = kStep * static_cast<float>(i);
    // In frame 7 the nose is expected at 249 + 42 = 291. A region stuck at the first frame's
    // joints would miss by far more than the tolerance of 12.
    EXPECT_NEAR(frame.landmarks[0].x, kMessiJoints[0].x + shift, kJointTolerance);
    EXPECT_NEAR(frame.landmarks[23].x, kMessiJoints[7].x + shift, kJointTolerance);
    if (i == 0) firstRegionX = frame.region.centerX;
    // The region follows him from the landmarks, one frame behind.
    if (i == kFrames - 1) {
      // In the last frame the player has moved 42 pixels, but the region was set from frame 6, so
      // it should have moved about 36.
      EXPECT_NEAR(frame.region.centerX - firstRegionX, shift - kStep, kJointTolerance);
    }
  }
  // Losing him in between would have cost another detector run, so a count of one shows that
  // frames 1 to 7 were tracked.
  EXPECT_EQ(pipeline->DetectorRuns(), 1);

  // A picture without him drops the track; he is detected afresh when he is back.
  EXPECT_FALSE(pipeline->Process(cv::Mat(342, 548, CV_8UC3, cv::Scalar::all(0)), 1.0).found);
  EXPECT_TRUE(pipeline->Process(messi, 1.1).found);
  // Two more runs than after the sequence, spread over the blank picture and his return.
  EXPECT_EQ(pipeline->DetectorRuns(), 3);
  // Reset drops the track but keeps the run count, which goes on from 3 to 4.
  pipeline->Reset();
  EXPECT_TRUE(pipeline->Process(messi, 1.2).found);
  EXPECT_EQ(pipeline->DetectorRuns(), 4);
}

TEST(PosePipeline, TheFilterSmoothsAStillPersonsJitter) {
  // The same photo with a pixel of noise each frame: filtered landmarks move less than raw ones.
  const cv::Mat messi = Messi();
  // The filter carries state from frame to frame, so each setting needs its own pipeline. Both get
  // the same pictures at the same times, which leaves the filter as the only difference.
  auto raw = MakePipeline(pose::LandmarkModel::Full, false);
  auto smooth = MakePipeline(pose::LandmarkModel::Full, true);
  ASSERT_TRUE(raw && smooth);
  // A fixed seed gives the same noise on each run, so the ratio checked at the end does not vary
  // by chance.
  cv::RNG random(7);
  float rawMotion = 0.0f, smoothMotion = 0.0f;
  pose::PoseFrame lastRaw, lastSmooth;
  for (int i = 0; i < 6; ++i) {
    cv::Mat noisy = messi.clone();
    cv::Mat noise(messi.size(), CV_8UC3);
    // The upper bound is exclusive, so each channel gains 0 to 23. The addition saturates: 250 +
    // 20 stays at 255 instead of wrapping round to a dark value.
    random.fill(noise, cv::RNG::UNIFORM, 0, 24);
    noisy += noise;
    const pose::PoseFrame r = raw->Process(noisy, i / 30.0);
    const pose::PoseFrame s = smooth->Process(noisy, i / 30.0);
    ASSERT_TRUE(r.found && s.found);
    // Motion is the change since the previous frame, so six frames give five steps and the first
    // only fills lastRaw and lastSmooth.
    if (i > 0) {
      for (int j = 0; j < pose::kLandmarkCount; ++j) {
        rawMotion += std::fabs(r.landmarks[j].x - lastRaw.landmarks[j].x);
        smoothMotion += std::fabs(s.landmarks[j].x - lastSmooth.landmarks[j].x);
      }
    }
    lastRaw = r;
    lastSmooth = s;
  }
  EXPECT_LT(smoothMotion, 0.5f * rawMotion);
}

TEST(PosePipeline, ThreadsNeverOutnumberTheCpusTheProcessMayRunOn) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // The first CPU already allowed is taken, not simply CPU 0, which a container may have
    // excluded. With CPUs 4 to 7 allowed, this picks 4.
    if (CPU_ISSET(cpu, &original)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(pose::PosePipeline::AllowedCpus(), 1);
  // Four threads are asked for while one CPU is allowed, so the request must be cut to one.
  pose::PosePipeline::SetThreads(4);
  EXPECT_EQ(cv::getNumThreads(), 1);
  // The mask is put back before the remaining checks, which compare against the full set, and so
  // that later tests are not left pinned to one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  const int allowed = CPU_COUNT(&original);
  EXPECT_EQ(pose::PosePipeline::AllowedCpus(), allowed);
  pose::PosePipeline::SetThreads(0);  // as many as allowed
  EXPECT_EQ(cv::getNumThreads(), allowed);
  pose::PosePipeline::SetThreads(1);
  EXPECT_EQ(cv::getNumThreads(), 1);
  cv::setNumThreads(-1);  // OpenCV's own choice again, for the other tests
}

// Gives each test a scratch weights folder, to be filled with good or damaged files. The process
// id in its name keeps test processes running side by side out of each other's folders.
class PoseWeights : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sorvelin-pose-weights-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Without overwrite_existing, copying onto a name already there would throw.
  void Copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(pose_test::kWeights + "/" + from, folder_ / to,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a network is loaded from the file.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // Inverts count bytes in the middle of the copy, where the weights are.
  void FlipBytes(const std::string& name, std::size_t count) {
    // Opening for both reading and writing keeps the contents but does not create the file, so
    // Copy has to come first.
    std::fstream file(folder_ / name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(0, std::ios::end);
    // The position at the end is the file's size: for 1000 bytes and a count of 200, bytes 500 to
    // 699 are inverted.
    const std::streamoff middle = file.tellg() / 2;
    std::string bytes(count, '\0');
    file.seekg(middle);
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    // Inverting every bit is certain to change each byte, whatever it held, while the file's
    // length stays the same.
    for (char& byte : bytes) byte = static_cast<char>(~byte);
    // Reading moved the stream's shared position past these bytes, so it must go back to overwrite
    // them. A file stream also needs a seek between reading and writing.
    file.seekp(middle);
    file.write(bytes.data(), static_cast<std::streamsize>(count));
  }
  // The result has the length asked for even if the file is shorter, the rest being zero bytes.
  std::string Head(const std::string& name, std::size_t bytes) {
    std::ifstream file(pose_test::kWeights + "/" + name, std::ios::binary);
    std::string text(bytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(bytes));
    return text;
  }

  std::filesystem::path folder_;
};

TEST_F(PoseWeights, BrokenWeightsGiveAClearError) {
  const std::string detector = pose::kDetectorFileName;
  const std::string full = pose::LandmarkFileName(pose::LandmarkModel::Full);
  // Each case prepares the folder and names the file the error must blame. With a good detector
  // present, the blame has to move on to the landmark file.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string namedFile;
  } kCases[] = {
      {"no files", [] {}, detector},
      {"no landmark network", [&] { Copy(detector, detector); }, full},
      {"an empty detector", [&] { Write(detector, ""); }, detector},
      {"a detector cut off", [&] { Write(detector, Head(detector, 100000)); }, detector},
      {"text for a detector", [&] { Write(detector, "not a network\n"); }, detector},
      {"the detector where the landmarks belong",
       [&] { Copy(detector, detector); Copy(detector, full); }, full},
      {"a FIFO for a detector, which nobody writes to",
       [&] { ASSERT_EQ(::mkfifo((folder_ / detector).c_str(), 0600), 0); }, detector},
      {"a detector with 200 bytes flipped among its weights", [&] { Copy(detector, detector); FlipBytes(detector, 200); },
       detector},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    // Starting from an empty folder keeps a file of the previous case, such as a good detector,
    // from hiding the fault under test.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    test.prepare();
    pose::PipelineSettings settings;
    std::string error;
    // A plain blocking open of the FIFO would wait for a writer that does not come, so Create must
    // turn it down without hanging the test.
    EXPECT_EQ(pose::PosePipeline::Create(folder_.string(), settings, error), nullptr);
    // The whole path is looked for, not just the file's name, so that the user sees which folder
    // was read.
    EXPECT_NE(error.find((folder_ / test.namedFile).string()), std::string::npos) << error;
    EXPECT_NE(error.find("scripts/install-deps"), std::string::npos) << error;
  }
  // The networks the build converted load from wherever they are copied to.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  Copy(detector, detector);
  Copy(full, full);
  pose::PipelineSettings settings;
  std::string error;
  // The counterpart to the cases above: intact copies made the same way do load, so the failures
  // come from the damage and not from the copying.
  EXPECT_NE(pose::PosePipeline::Create(folder_.string(), settings, error), nullptr) << error;
}

}  // namespace
