/*
 * Parses small BVH texts built in memory and checks the resulting skeleton, channel layout,
 * frames, poses and error messages; two more tests go through files on disk. The text starts as a
 * valid hierarchy and motion section, and a case usually breaks or varies one spot in it, so a
 * failure points at one parser rule. Limits are tested from both sides: the refusal table goes one
 * past the depth and joint limits, the acceptance table sits exactly on them. Line numbers in
 * expected messages depend on the layout of the shared hierarchy text, so moving a line there
 * means updating them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "replay/Bvh.h"

using namespace replay;

namespace {

// A root with one child and an end site: 6 + 3 channels.
const char* const kHierarchy =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
    "  JOINT Spine\n"
    "  {\n"
    "    OFFSET 0 10 0\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 5 0\n"
    "    }\n"
    "  }\n"
    "}\n";

// The declared frame count is independent of the rows passed in, which lets a case declare 3
// frames and supply 2. The frame time is text so that spellings such as ".0083333" or "-0.01"
// reach the parser unchanged. Nothing is appended after rows, so each row has to bring its own
// newline unless the case is about its absence.
std::string Motion(int frames, const std::string& frameTime, const std::string& rows) {
  return "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: " + frameTime + "\n" + rows;
}

// Nine values to match the hierarchy: the root's position 1 2 3 and its three angles, then the
// spine's three angles.
const std::string kRow = "1 2 3 0 0 0 0 0 0\n";

std::string Valid() { return kHierarchy + Motion(2, "0.04", kRow + kRow); }

// Changes the first occurrence only, so from has to be long enough to single out the intended
// spot: "OFFSET 0 10 0" hits the spine, while "OFFSET" alone would hit the root.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A fragment that is not found fails the test instead of quietly leaving the text valid. The
  // check is the non-fatal kind because gtest's ASSERT macros cannot be used in a function that
  // returns a value; the guard below then keeps npos out of replace, which would throw.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A chain of joints nested depth deep under the root.
std::string NestedJoints(int depth) {
  // The root counts towards depth: a depth of 3 gives J0, J1 and J2, three closing braces and nine
  // zeros. Names are numbered because a repeated joint name is itself refused.
  std::string text = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 3 Zrotation Yrotation Xrotation\n";
  for (int i = 1; i < depth; ++i) {
    text += "JOINT J" + std::to_string(i) + "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Yrotation Xrotation\n";
  }
  // The braces close only after the whole chain is open, which is what makes each joint a child of
  // the one before.
  for (int i = 0; i < depth; ++i) text += "}\n";
  std::string row;
  for (int i = 0; i < depth * 3; ++i) row += "0 ";
  return text + Motion(1, "0.1", row + "\n");
}

// count joints side by side under the root.
std::string FlatJoints(int count) {
  // One channel per joint keeps the row at count values. The root is included in count and stays
  // open until the last brace, so the others are all its direct children.
  std::string text = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 1 Yrotation\n";
  for (int i = 1; i < count; ++i) {
    text += "JOINT J" + std::to_string(i) + "\n{\nOFFSET 0 1 0\nCHANNELS 1 Yrotation\n}\n";
  }
  std::string row;
  for (int i = 0; i < count; ++i) row += "0 ";
  return text + "}\n" + Motion(1, "0.1", row + "\n");
}

}  // namespace

// Walks one valid file through the parsed structure. The end site becomes a joint of its own,
// flagged and parented to the spine, which makes three joints though only two have channels.
TEST(BvhTest, ReadsHierarchyChannelsAndTheFilesFrameTime) {
  BvhMotion motion;
  std::string error;
  ASSERT_TRUE(ParseBvh(Valid(), motion, error)) << error;
  // Fatal, since the lines below index up to joint 2.
  ASSERT_EQ(motion.skeleton.joints.size(), 3u);
  EXPECT_EQ(motion.skeleton.joints[0].name, "Hips");
  EXPECT_EQ(motion.skeleton.joints[1].parent, 0);
  EXPECT_DOUBLE_EQ(motion.skeleton.joints[1].offset.y(), 10.0);
  EXPECT_TRUE(motion.skeleton.joints[2].endSite);
  EXPECT_EQ(motion.skeleton.joints[2].parent, 1);
  EXPECT_EQ(motion.channelCount, 9);
  // A joint's values start after those of the joints before it: the root fills 0 to 5, so the
  // spine begins at 6.
  EXPECT_EQ(motion.firstChannel[1], 6);
  // Channels keep the order of the file. The spine lists Z, X, Y, so its second is Xrotation,
  // where the root has Yrotation second.
  EXPECT_EQ(motion.channels[1][1], BvhChannel::Xrotation);
  EXPECT_EQ(motion.frameCount, 2);
  EXPECT_DOUBLE_EQ(motion.frameTime, 0.04);
  // Frames count from 0, so this is the second row's third value, the root's Zposition.
  EXPECT_DOUBLE_EQ(motion.Frame(1)[2], 3.0);
}

TEST(BvhTest, RefusesMalformedFilesNamingTheProblem) {
  // The text is an owned string because most rows build it from temporaries that are gone once the
  // row is initialised.
  struct Case {
    const char* name;
    std::string text;
    const char* expected;  // part of the message
  };
  const std::string truncatedRow = "1 2 3 0 0\n";
  const Case cases[] = {
      {"empty", "", "no MOTION section"},
      {"no HIERARCHY", Replace(Valid(), "HIERARCHY", "HIERARCHIES"), "line 1: expected 'HIERARCHY'"},
      {"no brace after the name", Replace(Valid(), "ROOT Hips\n{", "ROOT Hips\n"),
       "line 4: expected '{', found 'OFFSET'"},
      {"joint name missing", Replace(Valid(), "JOINT Spine", "JOINT"), "missing joint name"},
      {"unclosed joint", Replace(Valid(), "  }\n}\n", "  }\n"), "missing '}' for joint 'Hips'"},
      {"stray word in a joint", Replace(Valid(), "  JOINT Spine", "  Joint Spine"),
       "line 6: expected JOINT, End Site or '}', found 'Joint'"},
      {"offset with a word", Replace(Valid(), "OFFSET 0 10 0", "OFFSET 0 ten 0"),
       "line 8: expected a number, found 'ten'"},
      {"offset too short", Replace(Valid(), "OFFSET 0 10 0", "OFFSET 0 10"),
       "expected a number, found 'CHANNELS'"},
      {"channels missing", Replace(Valid(), "    CHANNELS 3 Zrotation Xrotation Yrotation\n", ""),
       "expected 'CHANNELS', found 'End'"},
      {"too many channels", Replace(Valid(), "CHANNELS 6", "CHANNELS 7"), "channel count must be 1 to 6"},
      {"no channels", Replace(Valid(), "CHANNELS 3 Zrotation Xrotation Yrotation", "CHANNELS 0"),
       "channel count must be 1 to 6"},
      {"unknown channel", Replace(Valid(), "Xrotation Yrotation\n", "Wrotation Yrotation\n"),
       "unknown channel 'Wrotation'"},
      {"channel twice", Replace(Valid(), "Zrotation Xrotation Yrotation", "Zrotation Zrotation Yrotation"),
       "channel listed twice"},
      {"fewer channel names than counted",
       Replace(Valid(), "CHANNELS 3 Zrotation Xrotation Yrotation", "CHANNELS 3 Zrotation Xrotation"),
       "unknown channel 'End'"},
      {"joint name twice", Replace(Valid(), "JOINT Spine", "JOINT Hips"), "joint name 'Hips' used twice"},
      {"end site with channels", Replace(Valid(), "      OFFSET 0 5 0\n", "      OFFSET 0 5 0\nCHANNELS 1 Xrotation\n"),
       "expected '}', found 'CHANNELS'"},
      {"second root", Replace(Valid(), "MOTION", "ROOT Other\n{\n}\nMOTION"), "only one ROOT is supported"},
      {"nesting too deep", NestedJoints(kMaxBvhDepth + 1), "nested deeper than the limit"},
      {"too many joints", FlatJoints(kMaxBvhJoints + 1), "more joints than the limit of 512"},
      {"text after MOTION", Replace(Valid(), "MOTION", "MOTION now"), "unexpected text after MOTION"},
      {"frames line missing", kHierarchy + std::string("MOTION\nFrame Time: 0.04\n") + kRow,
       "expected 'Frames: <count>'"},
      {"frame count not a number", Replace(Valid(), "Frames: 2", "Frames: two"), "expected 'Frames: <count>'"},
      {"no frames", kHierarchy + Motion(0, "0.04", ""), "frame count out of range"},
      {"too many frames declared", kHierarchy + Motion(kMaxBvhFrames + 1, "0.04", kRow),
       "frame count out of range"},
      {"frame time missing", kHierarchy + std::string("MOTION\nFrames: 1\n") + kRow,
       "expected 'Frame Time: <seconds>'"},
      {"frame time zero", kHierarchy + Motion(1, "0", kRow), "frame time out of range"},
      {"frame time negative", kHierarchy + Motion(1, "-0.01", kRow), "frame time out of range"},
      {"frame time too long", kHierarchy + Motion(1, "11", kRow), "frame time out of range"},
      {"truncated motion", kHierarchy + Motion(3, "0.04", kRow + kRow),
       "truncated motion: 3 frames declared, 2 found"},
      {"short frame line", kHierarchy + Motion(2, "0.04", kRow + truncatedRow),
       "line 20: frame 2 has 5 values, expected 9"},
      {"long frame line", kHierarchy + Motion(1, "0.04", "1 2 3 0 0 0 0 0 0 7\n"),
       "frame 1 has 10 values, expected 9"},
      {"malformed frame past the declared ones", kHierarchy + Motion(1, "0.04", kRow + truncatedRow),
       "frame 2 has 5 values, expected 9"},
      {"word among the values", kHierarchy + Motion(1, "0.04", "1 2 abc 0 0 0 0 0 0\n"),
       "'abc' is not a number"},
      {"not a finite value", kHierarchy + Motion(1, "0.04", "1 2 nan 0 0 0 0 0 0\n"),
       "'nan' is not a number"},
      {"value beyond any body", kHierarchy + Motion(1, "0.04", "1 2 1e7 0 0 0 0 0 0\n"),
       "'1e7' is not a number"},
      {"offset beyond any body", Replace(Valid(), "OFFSET 0 10 0", "OFFSET 0 2e6 0"),
       "expected a number, found '2e6'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BvhMotion motion;
    std::string error;
    EXPECT_FALSE(ParseBvh(c.text, motion, error));
    // Only part of the message is compared, so a line number is checked just in the rows that
    // spell it out.
    EXPECT_NE(error.find(c.expected), std::string::npos) << "message: " << error;
  }
}

TEST(BvhTest, AcceptsLayoutVariantsOfRealFiles) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The last row is the counterpart of the malformed extra frame in the refusal table: rows past
  // the declared count are still checked for their number of values, but a well-formed one is no
  // error.
  const Case cases[] = {
      {"tabs and Windows line ends", Replace(Replace(Valid(), "  OFFSET 0 0 0\n", "\tOFFSET\t0 0 0\r\n"),
                                             "Frames: 2", "Frames:\t2")},
      {"blank lines between frames", kHierarchy + Motion(2, "0.04", kRow + "\n\n" + kRow + "\n")},
      {"frame time without a leading zero", kHierarchy + Motion(2, ".0083333", kRow + kRow)},
      {"no newline at the end", kHierarchy + Motion(1, "0.04", "1 2 3 0 0 0 0 0 -0.5")},
      {"joint at the nesting limit", NestedJoints(kMaxBvhDepth)},
      {"joints at the count limit", FlatJoints(kMaxBvhJoints)},
      {"a well-formed frame more than declared", kHierarchy + Motion(1, "0.04", kRow + kRow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BvhMotion motion;
    std::string error;
    EXPECT_TRUE(ParseBvh(c.text, motion, error)) << error;
  }
}

// The surplus row is all nines, so storing it, or taking it in place of the first, would show in
// the size or in the first value.
TEST(BvhTest, KeepsTheDeclaredFramesOnly) {
  BvhMotion motion;
  std::string error;
  ASSERT_TRUE(ParseBvh(kHierarchy + Motion(1, "0.04", kRow + "9 9 9 9 9 9 9 9 9\n"), motion, error))
      << error;
  EXPECT_EQ(motion.frameCount, 1);
  EXPECT_EQ(motion.values.size(), 9u);
  EXPECT_DOUBLE_EQ(motion.values[0], 1.0);
}

TEST(BvhTest, FrameRotationsMultiplyInChannelOrder) {
  BvhMotion motion;
  std::string error;
  // The root's Z and X and the spine's Z and Y turn by 90 degrees and the remaining angle is 0, so
  // each expected matrix needs just two factors.
  ASSERT_TRUE(ParseBvh(kHierarchy + Motion(1, "0.04", "1 2 3 90 0 90 90 0 90\n"), motion, error))
      << error;
  SkeletonPose pose;
  PoseFromFrame(motion, 0, pose);
  // Root: Zrotation Yrotation Xrotation gives Rz Ry Rx; the spine lists Z, X, Y.
  const Mat3 root = RotationZ(Radians(90)) * RotationX(Radians(90));
  const Mat3 spine = RotationZ(Radians(90)) * RotationY(Radians(90));
  const Mat3 wrongOrder = RotationY(Radians(90)) * RotationZ(Radians(90));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pose.localRotations[0](r, c), root(r, c), 1e-12);
      EXPECT_NEAR(pose.localRotations[1](r, c), spine(r, c), 1e-12);
    }
  }
  // Guards the test itself: the two orders must differ in the entries compared, or a parser that
  // ignored channel order would pass. Here each of the two differences is 1, so the sum is about
  // 2.
  EXPECT_GT(std::fabs(spine(0, 1) - wrongOrder(0, 1)) + std::fabs(spine(1, 0) - wrongOrder(1, 0)),
            0.5);
  // Position channels place the root; the spine has none and sits at its offset.
  EXPECT_DOUBLE_EQ(pose.localTranslations[0].x(), 1.0);
  EXPECT_DOUBLE_EQ(pose.localTranslations[0].z(), 3.0);
  EXPECT_DOUBLE_EQ(pose.localTranslations[1].y(), 10.0);
}

// As general readers take them: a joint's position channels are its place in its parent, in
// place of its offset, coordinate by coordinate.
TEST(BvhTest, PositionChannelsPlaceAJointInsteadOfItsOffset) {
  const std::string text =
      "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xposition Yposition Zposition\n"
      "  JOINT Spine\n  {\n    OFFSET 1 10 2\n    CHANNELS 2 Yposition Xrotation\n"
      "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.04\n0 0 0 12 0\n";
  BvhMotion motion;
  std::string error;
  ASSERT_TRUE(ParseBvh(text, motion, error)) << error;
  SkeletonPose pose;
  PoseFromFrame(motion, 0, pose);
  // The first three values go to the root, so 12 is the spine's Yposition. It replaces the
  // offset's 10 rather than adding up to 22, while x and z, having no channel, keep 1 and 2.
  EXPECT_EQ(pose.localTranslations[1], Vec3(1, 12, 2));
}

TEST(BvhTest, ReadsTheCmuCaptures) {
  struct Case {
    const char* file;
    int frames;
    double frameTime;
    int channels;
  };
  const Case cases[] = {
      {"01_01.bvh", 2752, 0.0083333, 96},
      {"01_03.bvh", 4511, 0.0083333, 96},
      {"Boxing_Toes.bvh", 3069, 0.01, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(SORVELIN_BVH_SAMPLES) + "/" + c.file;
    // Skipping returns from the whole test, so one absent capture also leaves the later ones
    // unread.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels is not installed";
    BvhMotion motion;
    std::string error;
    ASSERT_TRUE(ReadBvhFile(path, motion, error)) << error;
    EXPECT_EQ(motion.frameCount, c.frames);
    EXPECT_DOUBLE_EQ(motion.frameTime, c.frameTime);
    EXPECT_EQ(motion.channelCount, c.channels);
  }
}

TEST(BvhTest, FileErrorsNameTheFile) {
  BvhMotion motion;
  std::string error;
  EXPECT_FALSE(ReadBvhFile("/nonexistent/walk.bvh", motion, error));
  // The whole message is compared here, so the path has to come first, exactly as it was passed
  // in.
  EXPECT_EQ(error, "/nonexistent/walk.bvh: does not exist");
}
