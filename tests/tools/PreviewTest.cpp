// Previews of converted characters: the bind pose, frames of the CMU motion, and a motion of our
// own in which the actor raises the right arm, which the dancer must mirror. The tool is run as
// a user runs it; the pictures are read back and looked at pixel by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stb_image.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>

#include "model/BoneModel.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "tests/support/ModelFixtures.h"
#include "tests/tools/ConvertTestTool.h"
#include "tools/ModelFileWriter.h"
#include "tools/PreviewPose.h"

namespace {

const std::string kCmuMotion = "/usr/share/assimp/models/BVH/01_01.bvh";
const std::string kEpileptic = "/usr/share/assimp/models/X/BCN_Epileptic.X";
constexpr float kDancerScale = 3.0f;

// A small CMU-style skeleton in a T-pose; in its second frame, half a second in, the actor's
// right arm turns up (a quarter turn about z takes -x to +y).
std::string RaiseRightArmMotion() {
  const char* hierarchy = R"(HIERARCHY
ROOT Hips
{
  OFFSET 0 0 0
  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation
  JOINT Spine
  {
    OFFSET 0 10 0
    CHANNELS 3 Zrotation Xrotation Yrotation
    JOINT Neck
    {
      OFFSET 0 15 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      JOINT Head
      {
        OFFSET 0 5 0
        CHANNELS 3 Zrotation Xrotation Yrotation
        End Site
        {
          OFFSET 0 8 0
        }
      }
    }
    JOINT LeftArm
    {
      OFFSET 8 12 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      JOINT LeftForeArm
      {
        OFFSET 12 0 0
        CHANNELS 3 Zrotation Xrotation Yrotation
        JOINT LeftHand
        {
          OFFSET 10 0 0
          CHANNELS 3 Zrotation Xrotation Yrotation
          End Site
          {
            OFFSET 4 0 0
          }
        }
      }
    }
    JOINT RightArm
    {
      OFFSET -8 12 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      JOINT RightForeArm
      {
        OFFSET -12 0 0
        CHANNELS 3 Zrotation Xrotation Yrotation
        JOINT RightHand
        {
          OFFSET -10 0 0
          CHANNELS 3 Zrotation Xrotation Yrotation
          End Site
          {
            OFFSET -4 0 0
          }
        }
      }
    }
  }
  JOINT LeftUpLeg
  {
    OFFSET 4 -2 0
    CHANNELS 3 Zrotation Xrotation Yrotation
    JOINT LeftLeg
    {
      OFFSET 0 -18 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      JOINT LeftFoot
      {
        OFFSET 0 -18 0
        CHANNELS 3 Zrotation Xrotation Yrotation
        End Site
        {
          OFFSET 0 0 5
        }
      }
    }
  }
  JOINT RightUpLeg
  {
    OFFSET -4 -2 0
    CHANNELS 3 Zrotation Xrotation Yrotation
    JOINT RightLeg
    {
      OFFSET 0 -18 0
      CHANNELS 3 Zrotation Xrotation Yrotation
      JOINT RightFoot
      {
        OFFSET 0 -18 0
        CHANNELS 3 Zrotation Xrotation Yrotation
        End Site
        {
          OFFSET 0 0 5
        }
      }
    }
  }
}
MOTION
Frames: 2
Frame Time: 0.5
)";
  // 6 root channels, then 3 a joint in file order; RightArm is the seventh joint below the root.
  std::string still, raised;
  for (int channel = 0; channel < 51; ++channel) {
    still += channel == 1 ? "38 " : "0 ";
    raised += channel == 1 ? "38 " : channel == 6 + 3 * 6 ? "-90 " : "0 ";
  }
  return std::string(hierarchy) + still + "\n" + raised + "\n";
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // Whether the pixel under a model-space point of a dancer drawn as the preview draws it (its
  // anchor on the centre, three times enlarged) is anything but the black background.
  bool LitAt(float3 point, float3 anchor) const {
    const float worldX = kDancerScale * (point.x - anchor.x);
    const float worldY = kDancerScale * (point.y - anchor.y);
    const int column = static_cast<int>(std::floor(worldX + static_cast<float>(width) / 2.0f));
    const int row =
        height - 1 - static_cast<int>(std::floor(worldY + static_cast<float>(height) / 2.0f));
    if (column < 0 || row < 0 || column >= width || row >= height) return false;
    const std::uint8_t* p = &rgba[static_cast<std::size_t>((row * width + column) * 4)];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
  }
  // The same anywhere on an upright line through the point, reach model units up and down.
  bool LitNear(float3 point, float3 anchor, float reach) const {
    for (float dy = -reach; dy <= reach; dy += 1.0f / kDancerScale) {
      if (LitAt({point.x, point.y + dy, point.z}, anchor)) return true;
    }
    return false;
  }
};

std::optional<Picture> ReadPicture(const std::filesystem::path& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  Picture picture{width, height, std::vector<std::uint8_t>(pixels, pixels + width * height * 4)};
  stbi_image_free(pixels);
  return picture;
}

float3 Mid(float3 a, float3 b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }
float3 Above(float3 a, float by) { return {a.x, a.y + by, a.z}; }
float3 Below(float3 a, float by) { return {a.x, a.y - by, a.z}; }

// The converted figure and the joints it has, shared by the tests.
class PreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder();
    std::ofstream(folder_->path() / "raise.bvh") << RaiseRightArmMotion();
    ASSERT_EQ(::mkfifo(Fifo().c_str(), 0600), 0);
    const ToolRun run = RunModelTool({"convert", kEpileptic, Model()}, folder_->path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    model_ = new BoneModel();
    ASSERT_EQ(LoadBoneModel(nullptr, ToUtf16(Model()), *model_), S_OK);
  }
  static void TearDownTestSuite() {
    delete model_;
    delete folder_;
  }

  static std::string Model() { return (folder_->path() / "epileptic.vks").string(); }
  static std::string RaiseMotion() { return (folder_->path() / "raise.bvh").string(); }
  static std::string Fifo() { return (folder_->path() / "fifo").string(); }
  static float3 Joint(const char16_t* name) {
    const Bone& bone = *FindBoneByName(*model_, name);
    return {bone.bindWorld.m[3][0], bone.bindWorld.m[3][1], bone.bindWorld.m[3][2]};
  }
  static float3 Anchor() { return model_->anchor; }

  // Runs the preview and reads its picture back.
  Picture Preview(std::vector<std::string> options) const {
    const std::filesystem::path png = folder_->path() / "preview.png";
    std::vector<std::string> arguments{"preview", Model(), png.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolRun run = RunModelTool(arguments, folder_->path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::optional<Picture> picture = ReadPicture(png);
    std::filesystem::remove(png);
    EXPECT_TRUE(picture);
    return picture.value_or(Picture{});
  }

  // Where each forearm is in the bind pose, straight out from the elbow.
  static float3 LeftForearm() {
    return Mid(Joint(u"XN_SKEL_LEFT_ELBOW"), Joint(u"XN_SKEL_LEFT_HAND"));
  }
  static float3 RightForearm() {
    return Mid(Joint(u"XN_SKEL_RIGHT_ELBOW"), Joint(u"XN_SKEL_RIGHT_HAND"));
  }
  static float UpperArmLength() {
    const float3 a = Joint(u"XN_SKEL_LEFT_SHOULDER"), b = Joint(u"XN_SKEL_LEFT_ELBOW");
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
  }

  static ScratchFolder* folder_;
  static BoneModel* model_;
};

ScratchFolder* PreviewTest::folder_ = nullptr;
BoneModel* PreviewTest::model_ = nullptr;

}  // namespace

TEST_F(PreviewTest, TheBindPoseStandsWithArmsOutOnBlack) {
  const Picture picture = Preview({});
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  EXPECT_TRUE(picture.LitAt(LeftForearm(), Anchor()));
  EXPECT_TRUE(picture.LitAt(RightForearm(), Anchor()));
  EXPECT_TRUE(picture.LitAt(Anchor(), Anchor()));
  // Nothing above the shoulders beside the head, or in the corner.
  EXPECT_FALSE(
      picture.LitAt(Above(Joint(u"XN_SKEL_LEFT_SHOULDER"), 0.5f * UpperArmLength()), Anchor()));
  EXPECT_EQ(picture.rgba[3], 255);  // opaque black
  EXPECT_EQ(picture.rgba[0] | picture.rgba[1] | picture.rgba[2], 0);
  // The model's left, at +x, is on the viewer's right.
  EXPECT_GT(LeftForearm().x, Anchor().x);
}

TEST_F(PreviewTest, CmuFramesPutTheArmsWhereTheActorHasThem) {
  // The motion starts in a T-pose, the arms a little lower than level; five seconds in the
  // actor stands with the arms down.
  const float reach = 0.4f * UpperArmLength();
  const Picture start = Preview({"--motion", kCmuMotion, "--time", "0"});
  EXPECT_TRUE(start.LitNear(LeftForearm(), Anchor(), reach));
  EXPECT_TRUE(start.LitNear(RightForearm(), Anchor(), reach));

  const Picture standing = Preview({"--motion", kCmuMotion, "--time", "5"});
  EXPECT_FALSE(standing.LitNear(LeftForearm(), Anchor(), reach));
  EXPECT_FALSE(standing.LitNear(RightForearm(), Anchor(), reach));
  for (const char16_t* shoulder : {u"XN_SKEL_LEFT_SHOULDER", u"XN_SKEL_RIGHT_SHOULDER"}) {
    EXPECT_TRUE(standing.LitAt(Below(Joint(shoulder), 0.5f * UpperArmLength()), Anchor()));
  }
}

TEST_F(PreviewTest, TheActorsRightArmRaisesTheArmOnTheViewersRight) {
  const Picture still = Preview({"--motion", RaiseMotion(), "--time", "0"});
  const float3 aboveLeftShoulder = Above(Joint(u"XN_SKEL_LEFT_SHOULDER"), 0.5f * UpperArmLength());
  const float3 aboveRightShoulder =
      Above(Joint(u"XN_SKEL_RIGHT_SHOULDER"), 0.5f * UpperArmLength());
  EXPECT_TRUE(still.LitAt(LeftForearm(), Anchor()));
  EXPECT_FALSE(still.LitAt(aboveLeftShoulder, Anchor()));

  const Picture raised = Preview({"--motion", RaiseMotion(), "--time", "0.5"});
  // The model's left arm (on the viewer's right) points up; its right arm stays out.
  EXPECT_TRUE(raised.LitAt(aboveLeftShoulder, Anchor()));
  EXPECT_FALSE(raised.LitAt(LeftForearm(), Anchor()));
  EXPECT_FALSE(raised.LitAt(aboveRightShoulder, Anchor()));
  EXPECT_TRUE(raised.LitAt(RightForearm(), Anchor()));
}

TEST_F(PreviewTest, ThePictureHasTheAskedSize) {
  const Picture small = Preview({"--size", "200x150"});
  EXPECT_EQ(small.width, 200);
  EXPECT_EQ(small.height, 150);
  EXPECT_EQ(small.rgba.size(), 200u * 150u * 4u);
}

TEST_F(PreviewTest, ABackgroundStandsCentredBehindTheModel) {
  // 600 x 400 of one colour, in a picture of 640 x 480: 20 pixels of black left and right, 40 above
  // and below.
  const std::filesystem::path stage = folder_->path() / "stage.ppm";
  {
    std::ofstream file(stage, std::ios::binary);
    file << "P6\n600 400\n255\n";
    for (int i = 0; i < 600 * 400; ++i) file << '\x40' << '\x80' << '\xC0';
  }
  const Picture picture = Preview({"--background", stage.string()});
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = &picture.rgba[static_cast<std::size_t>((y * picture.width + x) * 4)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(5, 5), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(at(25, 45), (std::vector<int>{0x40, 0x80, 0xC0}));
  EXPECT_EQ(at(614, 434), (std::vector<int>{0x40, 0x80, 0xC0}));
  EXPECT_EQ(at(625, 445), (std::vector<int>{0, 0, 0}));
  // The model is drawn over it.
  EXPECT_NE(at(320, 240), (std::vector<int>{0x40, 0x80, 0xC0}));
}

TEST_F(PreviewTest, FailuresSayWhatWentWrong) {
  ModelFileContent noKnee = SmallModel();
  for (ModelFileBone& bone : noKnee.bones) {
    if (bone.name == u"XN_SKEL_RIGHT_KNEE") bone.name = u"KNEE";
  }
  const std::string noKneeFile = (folder_->path() / "no-knee.vks").string();
  std::string error;
  ASSERT_TRUE(WriteModelFile(noKnee, noKneeFile, error)) << error;
  const std::string png = (folder_->path() / "failed.png").string();
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string said;
    const char* shellPrefix = "";
  } cases[] = {
      {"no model",
       {"preview", "/no/such.vks", png},
       1,
       "sorvelin-model preview: cannot load /no/such.vks (status 0x8000FFFF)\n"},
      {"a model without all joints, posed",
       {"preview", noKneeFile, png, "--motion", kCmuMotion},
       1,
       "sorvelin-model preview: " + noKneeFile +
           " cannot follow a motion; it lacks the bones XN_SKEL_RIGHT_KNEE\n"},
      {"no motion file",
       {"preview", Model(), png, "--motion", "/no/such.bvh"},
       1,
       "sorvelin-model preview: /no/such.bvh"},
      {"a time without a motion",
       {"preview", Model(), png, "--time", "1"},
       2,
       "sorvelin-model preview: --time needs --motion\n"},
      {"a bad size",
       {"preview", Model(), png, "--size", "0x10"},
       2,
       "sorvelin-model preview: bad value '0x10' for --size\n"},
      {"a negative time",
       {"preview", Model(), png, "--motion", kCmuMotion, "--time", "-1"},
       2,
       "sorvelin-model preview: bad value '-1' for --time\n"},
      {"one file",
       {"preview", Model()},
       2,
       "sorvelin-model preview: MODEL and OUT.png are needed, once each\n"},
      {"no background picture",
       {"preview", Model(), png, "--background", "/no/such.png"},
       1,
       "sorvelin-model preview: cannot read the background /no/such.png (status 0x8000FFFF)\n"},
      {"a FIFO for a motion",
       {"preview", Model(), png, "--motion", Fifo()},
       1,
       "sorvelin-model preview: " + Fifo() + ": is a FIFO (named pipe), not a file\n"},
      // A disk that fills up: the picture is cut, and no cut picture may stay.
      {"a picture that cannot be written whole",
       {"preview", Model(), png},
       1,
       "sorvelin-model preview: cannot write " + png + ": File too large\n",
       "trap '' XFSZ; ulimit -f 1; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunModelTool(c.arguments, folder_->path(), c.shellPrefix);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.err.substr(0, c.said.size()), c.said);
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  // Without a motion the joints are not needed.
  const ToolRun bind = RunModelTool({"preview", noKneeFile, png}, folder_->path());
  EXPECT_EQ(bind.exitStatus, 0) << bind.err;
}

TEST(PreviewPoseTest, AMotionMomentIsWhatTheReplaySensorReportsForIt) {
  ScratchFolder folder;
  const std::string motion = (folder.path() / "raise.bvh").string();
  std::ofstream(motion) << RaiseRightArmMotion();
  const auto orientation = [](const MotionMoment& moment, int slot, int r, int c) {
    return moment.sample.joints[slot].orientation.orientation.elements[3 * r + c];
  };
  constexpr int kLeftShoulderSlot = 3, kRightShoulderSlot = 6;

  MotionMoment still;
  std::string error;
  ASSERT_TRUE(SampleMotionFile(motion, 0.0, still, error)) << error;
  EXPECT_DOUBLE_EQ(still.duration, 0.5);
  for (int slot = 0; slot < kJointSampleSlots; ++slot) {
    SCOPED_TRACE(slot);
    const XnSkeletonJointTransformation& joint = still.sample.joints[slot];
    EXPECT_EQ(joint.position.fConfidence, 1.0f);
    EXPECT_EQ(joint.orientation.fConfidence, 1.0f);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(orientation(still, slot, r, c), r == c ? 1 : 0, 1e-5);
    }
  }
  EXPECT_NEAR(still.sample.joints[kTorsoSlot].position.position.Z, 2000.0f, 1.0f);

  // Past the end: the last frame, the raised arm. Its orientation takes the arm's rest
  // direction, the sensor's -x, to +y; the other arm stays.
  MotionMoment raised;
  ASSERT_TRUE(SampleMotionFile(motion, 7.0, raised, error)) << error;
  EXPECT_DOUBLE_EQ(raised.seconds, 0.5);
  EXPECT_NEAR(-orientation(raised, kRightShoulderSlot, 1, 0), 1.0f, 1e-5);  // column 0, row 1
  EXPECT_NEAR(orientation(raised, kLeftShoulderSlot, 0, 0), 1.0f, 1e-5);

  MotionMoment none;
  EXPECT_FALSE(SampleMotionFile((folder.path() / "missing.bvh").string(), 0.0, none, error));
  EXPECT_NE(error.find("missing.bvh"), std::string::npos) << error;
}

namespace {

// The rows and columns where a picture is lit: {top, bottom, left, right}, or all -1.
std::array<int, 4> LitBox(const Picture& picture) {
  std::array<int, 4> box{-1, -1, -1, -1};
  for (int row = 0; row < picture.height; ++row) {
    for (int column = 0; column < picture.width; ++column) {
      const std::uint8_t* p = &picture.rgba[static_cast<std::size_t>((row * picture.width + column) * 4)];
      if ((p[0] | p[1] | p[2]) == 0) continue;
      if (box[0] < 0) box = {row, row, column, column};
      box[1] = row;
      box[2] = std::min(box[2], column);
      box[3] = std::max(box[3], column);
    }
  }
  return box;
}

}  // namespace

// A pinhole camera at the sensor shows the person at their size and distance; flipped, the
// picture is what a camera facing the actor sees: the raised right arm on the picture's left.
TEST_F(PreviewTest, APinholePictureShowsTheActorAsACameraFacingThemWould) {
  const std::vector<std::string> raised{"--motion", RaiseMotion(), "--time", "0.5", "--pinhole", "525"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> options = raised;
    options.insert(options.end(), more.begin(), more.end());
    return Preview(options);
  };
  const Picture near = with({"--distance", "3000"});
  const Picture camera = with({"--distance", "3000", "--flip"});
  const Picture standing = Preview({"--motion", RaiseMotion(), "--time", "0", "--pinhole", "525", "--distance", "3000"});
  const Picture standingFar = Preview({"--motion", RaiseMotion(), "--time", "0", "--pinhole", "525", "--distance", "6000"});
  ASSERT_EQ(camera.rgba.size(), near.rgba.size());
  for (int row = 0; row < near.height; row += 7) {
    for (int column = 0; column < near.width; ++column) {
      const std::size_t a = static_cast<std::size_t>((row * near.width + column) * 4);
      const std::size_t b = static_cast<std::size_t>((row * near.width + near.width - 1 - column) * 4);
      ASSERT_EQ(near.rgba[a], camera.rgba[b]) << row << ' ' << column;
    }
  }
  // About 1.7 m of figure at 3 m through 525 pixels of focal length, half as much at 6 m.
  const std::array<int, 4> standingBox = LitBox(standing), farBox = LitBox(standingFar);
  const double tall = standingBox[1] - standingBox[0], farTall = farBox[1] - farBox[0];
  EXPECT_NEAR(tall, 1700.0 * 525.0 / 3000.0, 0.15 * 1700.0 * 525.0 / 3000.0);
  EXPECT_NEAR(farTall / tall, 0.5, 0.05);
  const std::array<int, 4> box = LitBox(camera);
  // The raised right arm reaches above the head, on the picture's left of the middle.
  int topColumn = -1;
  for (int column = 0; column < camera.width && topColumn < 0; ++column) {
    const std::uint8_t* p = &camera.rgba[static_cast<std::size_t>((box[0] * camera.width + column) * 4)];
    if ((p[0] | p[1] | p[2]) != 0) topColumn = column;
  }
  EXPECT_LT(topColumn, (box[2] + box[3]) / 2);
}

TEST_F(PreviewTest, DistanceNeedsAPinholeAndAMotion) {
  const std::filesystem::path png = folder_->path() / "refused.png";
  for (std::vector<std::string> options : {std::vector<std::string>{"--distance", "3000"},
                                           {"--motion", RaiseMotion(), "--distance", "3000"},
                                           {"--pinhole", "0"}}) {
    std::vector<std::string> arguments{"preview", Model(), png.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(RunModelTool(arguments, folder_->path()).exitStatus, 2);
  }
}
