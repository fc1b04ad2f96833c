// Converting box figures written by assimp's exporters: naming schemes and formats, poses, the
// ways a source can be turned, textures and materials, and the inputs that cannot be converted.
#include <gtest/gtest.h>

#include <assimp/scene.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "model/BoneModel.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "tests/support/ModelFixtures.h"
#include "tests/tools/ConvertTestFigure.h"
#include "tests/tools/ConvertTestTool.h"
#include "tools/convert/Conversion.h"

namespace {

constexpr float kModelTolerance = 1e-3f;  // model units, after scaling to 100

// Assimp's exporters are chosen by a format id, which is not always the file's extension: "fbxa"
// writes a .fbx and "collada" a .dae. An id that is not in the map makes at() throw
// std::out_of_range, so a test using another format has to add it here first.
std::string ExtensionOf(const std::string& format) {
  const std::map<std::string, std::string> extensions{
      {"glb2", "glb"}, {"gltf2", "gltf"}, {"fbxa", "fbx"}, {"collada", "dae"}, {"obj", "obj"}};
  return extensions.at(format);
}

float3 Minus(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Distance(float3 a, float3 b) {
  const float3 d = Minus(a, b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Each vertex has 28 bytes in every format, then 12 more when bit 0x010 is set and 8 more when bit
// 0x100 is set. For 0x111C both bits are set, so the stride is 28 + 12 + 8 = 48 bytes.
std::size_t StrideOf(std::uint32_t format) {
  return 28 + ((format & 0x010) != 0 ? 12 : 0) + ((format & 0x100) != 0 ? 8 : 0);
}

// Copied with memcpy because a byte buffer promises no alignment for floats. Nothing checks the
// range: the caller must keep offset plus the size of a float3 inside the buffer.
float3 Float3At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  float3 value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A figure converted: the conversion, and the file loaded as the program loads it.
struct FigureRun {
  // True only once the conversion has also been written to disk; Convert sets it back to false
  // when the write fails.
  bool converted = false;
  std::string error;
  convert::Conversion conversion;
  // Starts as a failure code, so a run that stopped before the loader cannot pass a check for
  // S_OK.
  HRESULT loadStatus = E_UNEXPECTED;
  // Allocated up front, so the pointer is never null after a failed run, but the model behind it
  // is then still empty.
  std::unique_ptr<BoneModel> model = std::make_unique<BoneModel>();

  const ModelFileContent& content() const { return conversion.content; }

  // Skips slots that are not present. A bone that is a sensor joint is found by its joint name,
  // such as XN_SKEL_HEAD, and a kept bone that is no joint by its name in the source. The pointer
  // refers into this run's content and must not outlive it.
  const ModelFileBone* Bone(const char* name) const {
    for (const ModelFileBone& bone : content().bones) {
      if (bone.present && bone.name == ToUtf16(name)) return &bone;
    }
    return nullptr;
  }
  // A missing bone gives NaN coordinates instead of a null pointer to follow. Every comparison
  // with NaN is false, so EXPECT_NEAR, EXPECT_LT and EXPECT_GT on the result all fail and the test
  // names the joint rather than crashing.
  float3 Head(const char* name) const {
    const ModelFileBone* bone = Bone(name);
    return bone != nullptr ? bone->head : float3{NAN, NAN, NAN};
  }
  std::vector<float3> Positions() const {
    std::vector<float3> positions;
    const std::size_t stride = StrideOf(content().vertexFormat);
    for (std::size_t v = 0; v < content().vertexCount; ++v) {
      positions.push_back(Float3At(content().vertexBytes, v * stride));
    }
    return positions;
  }
  // Reads the 12 bytes that follow the first 28 of each vertex. It does not look at bit 0x010, so
  // it may only be used on a run whose format has that bit.
  std::vector<float3> Normals() const {
    std::vector<float3> normals;
    const std::size_t stride = StrideOf(content().vertexFormat);
    for (std::size_t v = 0; v < content().vertexCount; ++v) {
      normals.push_back(Float3At(content().vertexBytes, v * stride + 28));
    }
    return normals;
  }
  // The whole line has to match, not a part of it, so a test that expects a report line must spell
  // out its quotes and spaces exactly.
  bool Reports(const std::string& line) const {
    const auto& report = conversion.report;
    return std::find(report.begin(), report.end(), line) != report.end();
  }
};

// Googletest builds a new fixture for each test, so each test has a scratch folder of its own.
// Cases looped over inside one test share that folder: a later case overwrites figure.* and
// dancer.vks, and anything else an earlier case left there is still present. Write puts the source
// there, Convert turns it into the model, and Run does both with default options.
class ConvertFigureTest : public ::testing::Test {
 protected:
  std::filesystem::path Input(const std::string& format) const {
    return folder_.path() / ("figure." + ExtensionOf(format));
  }
  std::filesystem::path Output() const { return folder_.path() / "dancer.vks"; }

  // Writes the figure; the caller converts it.
  void Write(const FigureOptions& options, const std::string& format) {
    const std::unique_ptr<aiScene> scene = BuildFigure(options);
    // ASSERT_EQ can only be used in a function returning void, so this step is kept apart from
    // Run. A failed export ends Write alone; Run still goes on to Convert, and the test then fails
    // on the conversion as well.
    ASSERT_EQ(ExportFigure(*scene, format, Input(format)), "");
  }

  // Sets the two paths and leaves every other option at its default. Tests that need a height, a
  // colour, a mapping file or name prefixes change the returned copy before passing it to Convert.
  convert::ConvertOptions OptionsFor(const std::string& format) const {
    convert::ConvertOptions options;
    options.input = Input(format);
    options.output = Output();
    return options;
  }

  // Goes through the same three stages each time: convert in memory, write the result, then read
  // the written file back with the program's own loader. The early returns keep the error of the
  // stage that failed and leave loadStatus at its starting value.
  FigureRun Convert(const convert::ConvertOptions& options) {
    FigureRun run;
    run.converted = convert::ConvertModel(options, run.conversion, run.error);
    if (!run.converted) return run;
    if (!convert::WriteConversion(run.conversion, options.output, run.error)) {
      run.converted = false;
      return run;
    }
    run.loadStatus = LoadBoneModel(nullptr, ToUtf16(options.output.string()), *run.model);
    return run;
  }

  FigureRun Run(const FigureOptions& figure, const std::string& format = "glb2") {
    Write(figure, format);
    return Convert(OptionsFor(format));
  }

  ScratchFolder folder_;
};

FigureOptions WithNames(FigureNames names) {
  FigureOptions options;
  options.names = std::move(names);
  return options;
}

FigureNames Prefixed(const std::string& prefix, FigureNames names) {
  // Works on its own copy through pointers to the name fields, and returns that copy. A bone name
  // added to FigureNames must be added to this list too, or it would stay without the prefix and
  // the figure would mix two schemes.
  for (std::string* name :
       {&names.hips,         &names.spine,        &names.chest,         &names.neck,
        &names.head,         &names.leftClavicle, &names.leftUpperArm,  &names.leftForeArm,
        &names.leftHand,     &names.leftFinger,   &names.rightClavicle, &names.rightUpperArm,
        &names.rightForeArm, &names.rightHand,    &names.rightFinger,   &names.leftThigh,
        &names.leftShin,     &names.leftFoot,     &names.leftToe,       &names.rightThigh,
        &names.rightShin,    &names.rightFoot,    &names.rightToe}) {
    *name = prefix + *name;
  }
  return names;
}

// The joint lines a conversion of a figure with these names reports.
std::vector<std::string> JointLines(const FigureNames& n) {
  // Fifteen joints, each with the source bone that should be chosen for it. The torso is expected
  // at the spine, not at the hips or the chest. Hips, chest, clavicles, fingers and toes are left
  // out because no sensor joint stands for them. One line reads, for example: joint
  // XN_SKEL_LEFT_KNEE "Segment7".
  const std::pair<const char*, const std::string*> joints[] = {
      {"XN_SKEL_HEAD", &n.head},
      {"XN_SKEL_NECK", &n.neck},
      {"XN_SKEL_TORSO", &n.spine},
      {"XN_SKEL_LEFT_SHOULDER", &n.leftUpperArm},
      {"XN_SKEL_LEFT_ELBOW", &n.leftForeArm},
      {"XN_SKEL_LEFT_HAND", &n.leftHand},
      {"XN_SKEL_RIGHT_SHOULDER", &n.rightUpperArm},
      {"XN_SKEL_RIGHT_ELBOW", &n.rightForeArm},
      {"XN_SKEL_RIGHT_HAND", &n.rightHand},
      {"XN_SKEL_LEFT_HIP", &n.leftThigh},
      {"XN_SKEL_LEFT_KNEE", &n.leftShin},
      {"XN_SKEL_LEFT_FOOT", &n.leftFoot},
      {"XN_SKEL_RIGHT_HIP", &n.rightThigh},
      {"XN_SKEL_RIGHT_KNEE", &n.rightShin},
      {"XN_SKEL_RIGHT_FOOT", &n.rightFoot},
  };
  std::vector<std::string> lines;
  for (const auto& [joint, name] : joints) {
    lines.push_back(std::string("joint ") + joint + " \"" + *name + "\"");
  }
  return lines;
}

}  // namespace

TEST_F(ConvertFigureTest, NamingSchemesInEachFormatGiveModelsTheProgramLoads) {
  const struct {
    const char* name;
    FigureNames names;
    const char* format;
    // Only the figure with a studio's own prefix needs this; the other schemes must be recognised
    // with no help from the options.
    std::vector<std::string> prefixes;
  } cases[] = {
      {"mixamo in binary glTF", MixamoNames(), "glb2", {}},
      {"CMU in COLLADA", CmuNames(), "collada", {}},
      {"Biped in FBX", BipedNames(), "fbxa", {}},
      {"Unreal in glTF", UnrealNames(), "gltf2", {}},
      {"named after joints", JointNamedNames(), "glb2", {}},
      {"a studio's own prefix", Prefixed("MyRig_", CmuNames()), "glb2", {"MyRig_"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FigureOptions figure = WithNames(c.names);
    // Write and Convert are called separately here, not through Run, because the prefixes have to
    // go into the options between the two.
    Write(figure, c.format);
    convert::ConvertOptions options = OptionsFor(c.format);
    options.namePrefixes = c.prefixes;
    const FigureRun run = Convert(options);
    ASSERT_TRUE(run.converted) << run.error;
    EXPECT_EQ(run.loadStatus, S_OK);
    JointBoneMap map;
    // The loaded model must also offer the bones the program looks for when it maps sensor joints,
    // which a successful load alone does not show.
    EXPECT_EQ(BuildJointBoneMap(map, *run.model), S_OK);
    for (const std::string& line : JointLines(c.names)) EXPECT_TRUE(run.Reports(line)) << line;
    // Every vertex and face survives.
    EXPECT_EQ(run.model->mesh->GetNumVertices(), FigureVertexCount(figure));
    EXPECT_EQ(run.model->mesh->GetNumFaces(), FigureTriangleCount(figure));
    // The same vertex format is expected whichever file format the figure came from, so StrideOf
    // gives 48 bytes in every case.
    EXPECT_EQ(run.model->vertexFormat, 0x111Cu);
  }
}

// Each case poses the source differently and expects the same final pose. The elbow bend matters
// by itself: turning the whole arm at the shoulder would leave the forearm 25 degrees off, so the
// forearm needs a turn of its own.
TEST_F(ConvertFigureTest, ArmsEndStraightOutAndLegsStraightDown) {
  const struct {
    const char* name;
    double armsDown, elbowBend, legsApart;
  } cases[] = {
      {"T-pose", 0, 0, 0},
      {"A-pose", 45, 0, 0},
      {"arms hanging, elbows bent", 80, 25, 0},
      {"legs apart", 0, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FigureOptions figure;
    figure.armsDownDegrees = c.armsDown;
    figure.elbowBendDegrees = c.elbowBend;
    figure.legsApartDegrees = c.legsApart;
    const FigureRun run = Run(figure);
    ASSERT_TRUE(run.converted) << run.error;
    for (const char* side : {"LEFT", "RIGHT"}) {
      SCOPED_TRACE(side);
      const std::string s = side;
      const float3 shoulder = run.Head(("XN_SKEL_" + s + "_SHOULDER").c_str());
      const float3 elbow = run.Head(("XN_SKEL_" + s + "_ELBOW").c_str());
      const float3 hand = run.Head(("XN_SKEL_" + s + "_HAND").c_str());
      // The model's left is at +x, so this sign lets one set of checks serve both sides:
      // multiplied by it, a step away from the body is positive for either arm.
      const float outward = s == "LEFT" ? 1.0f : -1.0f;
      for (const float3& joint : {elbow, hand}) {
        // The same height and depth as the shoulder means that the arm lies along x. That alone
        // would also hold for an arm collapsed into its shoulder or pointing inward, which the two
        // checks after this loop rule out by asking for more than 10 units outward per segment.
        EXPECT_NEAR(joint.y, shoulder.y, kModelTolerance);
        EXPECT_NEAR(joint.z, shoulder.z, kModelTolerance);
      }
      EXPECT_GT((elbow.x - shoulder.x) * outward, 10.0f);
      EXPECT_GT((hand.x - elbow.x) * outward, 10.0f);

      const float3 hip = run.Head(("XN_SKEL_" + s + "_HIP").c_str());
      const float3 knee = run.Head(("XN_SKEL_" + s + "_KNEE").c_str());
      const float3 foot = run.Head(("XN_SKEL_" + s + "_FOOT").c_str());
      for (const float3& joint : {knee, foot}) {
        // The legs are tested like the arms with the axes exchanged: the same x and z as the hip
        // means straight down, and the later checks demand real length below it.
        EXPECT_NEAR(joint.x, hip.x, kModelTolerance);
        EXPECT_NEAR(joint.z, hip.z, kModelTolerance);
      }
      EXPECT_GT(hip.y - knee.y, 10.0f);
      EXPECT_GT(knee.y - foot.y, 10.0f);
    }
    // The mesh went with the bones: the farthest vertex out is level with the shoulders.
    const std::vector<float3> positions = run.Positions();
    // The vertex with the largest x belongs to the left arm. The 3 units allow for box corners
    // lying off the bone's axis. Had the bones been straightened without the mesh, the A-pose
    // would fail: shoulder to hand is over 20 units, and at 45 degrees that hangs more than 20 x
    // 0.7 = 14 units lower.
    const float3 farthest = *std::max_element(positions.begin(), positions.end(),
                                              [](float3 a, float3 b) { return a.x < b.x; });
    EXPECT_NEAR(farthest.y, run.Head("XN_SKEL_LEFT_SHOULDER").y, 3.0f);
  }
}

TEST_F(ConvertFigureTest, HoweverTheSourceIsTurnedTheModelFacesTheCameraWithItsLeftAtPlusX) {
  // The unturned figure is the yardstick: every variant below describes the same body, so its
  // joints must come out at the same places. The absolute direction is checked only once, on this
  // run, at the end of the test.
  const FigureRun plain = Run(FigureOptions{});
  ASSERT_TRUE(plain.converted) << plain.error;
  const struct {
    const char* name;
    FigureOptions figure;
  } cases[] = {
      {"turned a quarter",
       [] {
         FigureOptions o;
         o.yawDegrees = 90;
         return o;
       }()},
      {"turned around",
       [] {
         FigureOptions o;
         o.yawDegrees = 180;
         return o;
       }()},
      {"z up",
       [] {
         FigureOptions o;
         o.upAxisZ = true;
         return o;
       }()},
      {"centimetres",
       [] {
         FigureOptions o;
         // The result is scaled to a set height, so a source a hundred times larger must give the
         // same joints, not larger ones.
         o.scale = 100;
         return o;
       }()},
      {"bones with frames of their own",
       [] {
         FigureOptions o;
         // Only the joints' places count for the result; how a bone's own axes are turned in the
         // source must not show in it.
         o.rotatedBones = true;
         return o;
       }()},
      {"mirrored",
       [] {
         FigureOptions o;
         o.mirrored = true;
         return o;
       }()},
      {"mirrored, turned and z up",
       [] {
         FigureOptions o;
         // The mirror, the turn and the other up axis are combined because each could be handled
         // correctly alone and still go wrong together, for instance when the order of the steps
         // matters.
         o.mirrored = true;
         o.yawDegrees = 30;
         o.upAxisZ = true;
         return o;
       }()},
  };
  // Both sides are listed on purpose. A body that came out with left and right exchanged would
  // still look plausible, but its left hand would be at the plain figure's right hand, far outside
  // the tolerance.
  const char* joints[] = {"XN_SKEL_TORSO",      "XN_SKEL_LEFT_SHOULDER", "XN_SKEL_LEFT_HAND",
                          "XN_SKEL_RIGHT_HAND", "XN_SKEL_LEFT_FOOT",     "XN_SKEL_RIGHT_KNEE",
                          "XN_SKEL_HEAD"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FigureRun run = Run(c.figure);
    ASSERT_TRUE(run.converted) << run.error;
    EXPECT_EQ(run.loadStatus, S_OK);
    for (const char* joint : joints) {
      SCOPED_TRACE(joint);
      EXPECT_LT(Distance(run.Head(joint), plain.Head(joint)), kModelTolerance);
    }
    // The report has to say whether a mirror was undone, so a source that was only turned must not
    // be reported as mirrored.
    EXPECT_TRUE(
        run.Reports(c.figure.mirrored ? "front toes mirrored yes" : "front toes mirrored no"));
  }
  // And the plain one: left at +x, toes toward the camera at -z.
  EXPECT_GT(plain.Head("XN_SKEL_LEFT_SHOULDER").x, 0.0f);
  EXPECT_LT(plain.Head("XN_SKEL_RIGHT_SHOULDER").x, 0.0f);
  const std::vector<float3> positions = plain.Positions();
  // The camera looks from -z, so the smallest z is the point nearest to it. The check after it
  // asks that this point be below the knee, which tells the feet from a nose-high or hand-high
  // point.
  const float3 toes = *std::min_element(positions.begin(), positions.end(),
                                        [](float3 a, float3 b) { return a.z < b.z; });
  EXPECT_LT(toes.y, plain.Head("XN_SKEL_LEFT_KNEE").y);  // the nearest point is a toe
}

// The pose is also changed here, by arms 45 degrees down, so the check covers vertices and normals
// that were rotated by the straightening as well as those that stayed.
TEST_F(ConvertFigureTest, FrontFacesWindClockwiseForTheCameraAlsoFromAMirroredSource) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "plain");
    FigureOptions figure;
    figure.mirrored = mirrored;
    figure.armsDownDegrees = 45;
    const FigureRun run = Run(figure);
    ASSERT_TRUE(run.converted) << run.error;
    const std::vector<float3> p = run.Positions(), n = run.Normals();
    const std::vector<std::uint16_t>& indices = run.content().indices;
    int outward = 0;
    for (std::size_t f = 0; f < indices.size(); f += 3) {
      const float3 a = p[indices[f]], b = p[indices[f + 1]], c = p[indices[f + 2]];
      const float3 u = Minus(b, a), v = Minus(c, a);
      // The cross product (b - a) x (c - a). With x to the right, y up and the camera at -z, it
      // points at the viewer for a clockwise triangle: a = (0,0,0), b = (0,1,0), c = (1,0,0) gives
      // (0,0,-1).
      const float3 turn{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      const float3 normal = n[indices[f]];
      // Compared with the normal of the face's first corner. A face counts only when the product
      // is above zero, so a degenerate triangle, whose cross product is zero, would make the total
      // fall short.
      outward += turn.x * normal.x + turn.y * normal.y + turn.z * normal.z > 0.0f ? 1 : 0;
    }
    // Every face of a box figure turns out of its box.
    EXPECT_EQ(outward, static_cast<int>(indices.size() / 3));
  }
}

TEST_F(ConvertFigureTest, ScaledToTheHeightWithTheSolesOnTheFloorAndTheAnchorAtTheTorso) {
  for (const double height : {100.0, 180.0, 7.5}) {
    SCOPED_TRACE(height);
    // The same source is used for each height, so any difference between the runs comes from the
    // height option alone.
    Write(FigureOptions{}, "glb2");
    convert::ConvertOptions options = OptionsFor("glb2");
    options.height = height;
    const FigureRun run = Convert(options);
    ASSERT_TRUE(run.converted) << run.error;
    const std::vector<float3> positions = run.Positions();
    const auto [lowest, highest] = std::minmax_element(
        positions.begin(), positions.end(), [](float3 a, float3 b) { return a.y < b.y; });
    EXPECT_NEAR(lowest->y, 0.0f, 1e-4f);
    // The tolerance grows with the height because float error does: it is 0.0018 for 180 and
    // 0.000075 for 7.5. The soles are compared with zero, where a fixed tolerance will do.
    EXPECT_NEAR(highest->y, height, height * 1e-5);
    const float3 torso = run.Head("XN_SKEL_TORSO");
    // The torso is centred in x and z only. Its y is whatever the figure's proportions give, since
    // the floor fixes the height.
    EXPECT_NEAR(torso.x, 0.0f, 1e-4f);
    EXPECT_NEAR(torso.z, 0.0f, 1e-4f);
    EXPECT_LT(Distance(run.model->anchor, torso), 1e-5f);
    // The root of the model's skeleton must be in slot 0; other tests read bones[0] as the torso
    // relying on this.
    EXPECT_EQ(run.Bone("XN_SKEL_TORSO")->index, 0);
  }
}

TEST_F(ConvertFigureTest, BindMatricesFollowTheMirroredBoneSpace) {
  const FigureRun run = Run(FigureOptions{});
  ASSERT_TRUE(run.converted) << run.error;
  for (const ModelFileBone& bone : run.content().bones) {
    if (!bone.present) continue;
    SCOPED_TRACE(ToUtf8(bone.name));
    // Translation(-j.x, j.y, j.z) x diag(-1, 1, 1, 1): the bone's origin lands on its joint.
    const float3 j = bone.head;
    Matrix4 expected = Matrix4::Identity();
    // The matrices are for row vectors, with the translation in row 3. The mirror comes second and
    // negates the already negated x, so the entry is +j.x. A joint at (20, 80, 0) has m[0][0] = -1
    // and a last row of 20, 80, 0.
    expected.m[0][0] = -1.0f;
    expected.m[3][0] = j.x;
    expected.m[3][1] = j.y;
    expected.m[3][2] = j.z;
    // Compared exactly, without a tolerance, since the entries are a joint's own coordinates, ones
    // and zeros.
    EXPECT_TRUE(bone.bindWorld == expected);
  }
  // A child's bindLocal is the step between the mirrored joints; the root's is its bindWorld.
  const ModelFileBone& torso = run.content().bones[0];
  EXPECT_TRUE(torso.bindLocal == torso.bindWorld);
  const ModelFileBone* elbow = run.Bone("XN_SKEL_LEFT_ELBOW");
  const ModelFileBone* shoulder = run.Bone("XN_SKEL_LEFT_SHOULDER");
  // Makes sure that the shoulder is the elbow's direct parent; with a bone between them the two
  // differences below would not be the elbow's bindLocal.
  ASSERT_EQ(elbow->index, shoulder->children[0]);
  // In the mirrored space x runs the other way, so a shoulder at x = 15 with its elbow at x = 40
  // gives a step of -25. The step in y keeps its sign.
  EXPECT_NEAR(elbow->bindLocal.m[3][0], -(elbow->head.x - shoulder->head.x), 1e-4f);
  EXPECT_NEAR(elbow->bindLocal.m[3][1], elbow->head.y - shoulder->head.y, 1e-4f);
}

TEST_F(ConvertFigureTest, HelperBonesAreMergedAndBlendsKeepTheirBones) {
  const FigureRun run = Run(WithNames(BipedNames()));
  ASSERT_TRUE(run.converted) << run.error;
  // Looked up by source name, so null means that the bone was not kept. The twist and finger bones
  // have no joint below them, and their weights must then go to the kept bone above.
  EXPECT_EQ(run.Bone("Bip01 L ForeTwist"), nullptr);
  EXPECT_EQ(run.Bone("Bip01 L Finger0"), nullptr);
  EXPECT_NE(run.Bone("Bip01 L Clavicle"), nullptr);  // on the way to the shoulder
  const int elbow = run.Bone("XN_SKEL_LEFT_ELBOW")->index;
  const int shoulder = run.Bone("XN_SKEL_LEFT_SHOULDER")->index;
  bool twoBoneBlend = false, twistEndsOnForearm = false;
  for (const ModelFileSkinPoint& point : run.content().skinPoints) {
    // Four slots, with -1 for unused ones. Both tests below also depend on the order of the slots:
    // the blend is only recognised with the shoulder first and the elbow second, and the twist
    // corners only with the elbow alone in the first slot.
    const auto& b = point.boneIndices;
    twoBoneBlend = twoBoneBlend || (b[0] == shoulder && b[1] == elbow && b[2] == -1);
    twistEndsOnForearm = twistEndsOnForearm || (b[0] == elbow && b[1] == -1);
  }
  // The forearm's first corners are 60/40 with the upper arm; its last, 50/50 with the twist
  // bone, fall to the forearm alone.
  EXPECT_TRUE(twoBoneBlend);
  EXPECT_TRUE(twistEndsOnForearm);
  // Skin points are distinct and every vertex names one.
  const auto& points = run.content().skinPoints;
  // Every pair is compared, so two equal skin points are found wherever they are in the list.
  for (std::size_t a = 0; a < points.size(); ++a) {
    for (std::size_t b = a + 1; b < points.size(); ++b)
      EXPECT_NE(points[a].boneIndices, points[b].boneIndices);
  }
  for (const std::int32_t point : run.content().vertexSkinPoints) {
    // The cast makes this check the lower bound too: a negative index becomes a huge unsigned
    // number and fails.
    EXPECT_LT(static_cast<std::size_t>(point), points.size());
  }
}

TEST_F(ConvertFigureTest, TexturesAreWrittenBesideTheModelAndLoadWithIt) {
  const struct {
    const char* name;
    FigureTexture texture;
    const char* format;
    // The name expected beside the model starts with the output's stem. An external file keeps its
    // own name after that, while an embedded image gets a numbered one.
    const char* written;
  } cases[] = {
      {"external file", FigureTexture::External, "gltf2", "dancer-figure-skin.png"},
      {"embedded image", FigureTexture::Embedded, "glb2", "dancer-texture0.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FigureOptions figure;
    figure.texture = c.texture;
    const FigureRun run = Run(figure, c.format);
    ASSERT_TRUE(run.converted) << run.error;
    // Asserted, not just expected, because the lines below follow pointers that only a loaded
    // model has.
    ASSERT_EQ(run.loadStatus, S_OK);
    EXPECT_TRUE(run.conversion.warnings.empty());
    ASSERT_EQ(run.content().subsets.size(), 1u);
    EXPECT_EQ(run.content().subsets[0].textureName, ToUtf16(c.written));
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / c.written));
    ASSERT_NE(run.model->subsets[0].texture, nullptr);
    const Texture& texture = *run.model->subsets[0].texture;
    EXPECT_EQ(texture.Width(), 4);
    // The bytes are in red, green, blue order: a blue texel has 0 in the first byte and 255 in the
    // third. Loaded with red and blue exchanged, the two checks would fail.
    EXPECT_EQ(texture.Pixels()[0], 0);  // the checker's first texel is blue
    EXPECT_EQ(texture.Pixels()[2], 255);
    std::filesystem::remove(folder_.path() / c.written);
  }
}

TEST_F(ConvertFigureTest, AMissingTextureIsLeftOutWithAWarning) {
  FigureOptions figure;
  figure.texture = FigureTexture::External;
  Write(figure, "gltf2");
  // Deleted after the export, so the glTF file still refers to the image when the converter looks
  // for it.
  std::filesystem::remove(folder_.path() / "figure-skin.png");
  struct Case {
    std::optional<ColorValue> color;
    // The hint about --color is only useful to someone who has not given it, so the wording
    // depends on the option.
    const char* flatWarning;
  };
  const Case cases[] = {
      {std::nullopt,
       "the model has no texture: it draws in flat colour (choose it with --color R,G,B)"},
      {ColorValue{0.25f, 0.5f, 1.0f, 1.0f}, "the model has no texture: it draws in flat colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color ? "--color" : "no colour");
    convert::ConvertOptions options = OptionsFor("gltf2");
    options.color = c.color;
    const FigureRun run = Convert(options);
    ASSERT_TRUE(run.converted) << run.error;
    EXPECT_EQ(run.loadStatus, S_OK);
    EXPECT_EQ(run.content().subsets[0].textureName, u"");
    // The order is fixed as well as the number: first the warning about the one material, then the
    // one about the model as a whole. The size is asserted because both entries are indexed next.
    ASSERT_EQ(run.conversion.warnings.size(), 2u);
    EXPECT_EQ(run.conversion.warnings[0],
              "the texture of material 'Skin': 'figure-skin.png' is not found; its subset is "
              "drawn in its colour");
    EXPECT_EQ(run.conversion.warnings[1], c.flatWarning);
    if (c.color) {
      const ColorValue& diffuse = run.content().subsets[0].material.Diffuse;
      EXPECT_EQ(diffuse.r, c.color->r);
      EXPECT_EQ(diffuse.g, c.color->g);
      EXPECT_EQ(diffuse.b, c.color->b);
    }
  }
}

TEST_F(ConvertFigureTest, EachMaterialIsASubsetAndTheMeshesAreMerged) {
  FigureOptions figure;
  figure.headAsSecondMesh = true;
  const FigureRun run = Run(figure, "fbxa");
  ASSERT_TRUE(run.converted) << run.error;
  ASSERT_EQ(run.loadStatus, S_OK);
  ASSERT_EQ(run.model->subsetCount, 2);
  const ColorValue& skin = run.model->subsets[0].material.Diffuse;
  const ColorValue& hair = run.model->subsets[1].material.Diffuse;
  // 0.6 has no exact binary form and passes through a text file, hence the small tolerance. The
  // hair's 0 and 1 are exact and are compared as such.
  EXPECT_NEAR(skin.r, 0.6f, 1e-6f);
  EXPECT_EQ(hair.r, 1.0f);
  EXPECT_EQ(hair.g, 0.0f);
  EXPECT_EQ(hair.a, 1.0f);
  const auto& subsets = run.content().faceSubsets;
  // Two boxes of 6 sides with 2 triangles each make 24 faces in the second subset.
  EXPECT_EQ(std::count(subsets.begin(), subsets.end(), 1u), 24);  // the neck's and head's boxes
  EXPECT_EQ(run.model->mesh->GetNumVertices(), FigureVertexCount(figure));
}

TEST_F(ConvertFigureTest, AMeshPlacedByABoneFollowsThatBone) {
  FigureOptions figure;
  figure.hatOnHead = true;
  // With head axes of its own, the bone's rotation enters into where the hat is. If only the
  // bone's position were used, the hat would be misplaced, which plain bones would not reveal.
  figure.rotatedBones = true;
  const FigureRun run = Run(figure);
  ASSERT_TRUE(run.converted) << run.error;
  ASSERT_EQ(run.loadStatus, S_OK);
  EXPECT_EQ(run.model->mesh->GetNumVertices(), FigureVertexCount(figure));
  // The hat's vertices come last; each is bound to the head alone and sits above it.
  const int head = run.Bone("XN_SKEL_HEAD")->index;
  const std::vector<float3> positions = run.Positions();
  // The hat is a box with 8 corners, so the last 8 vertices are taken.
  for (std::size_t v = positions.size() - 8; v < positions.size(); ++v) {
    const std::int32_t point = run.content().vertexSkinPoints[v];
    EXPECT_EQ(run.content().skinPoints[static_cast<std::size_t>(point)].boneIndices,
              (std::array<std::int32_t, 4>{head, -1, -1, -1}));
    EXPECT_GT(positions[v].y, run.Head("XN_SKEL_HEAD").y + 5.0f);
    EXPECT_NEAR(positions[v].x, 0.0f, 5.0f);
  }
}

TEST_F(ConvertFigureTest, TheVertexLimitIsThatOfSixteenBitIndices) {
  FigureOptions most;
  // The extra vertices fill the figure up to a chosen total, and the assertion below confirms that
  // the fixture really reaches it. 65533 is just under the limit of 65535 that the error message
  // names, and 65536 is just over it.
  most.extraVertices = 65533 - FigureVertexCount(FigureOptions{});
  ASSERT_EQ(FigureVertexCount(most), 65533u);
  const FigureRun fits = Run(most);
  ASSERT_TRUE(fits.converted) << fits.error;
  EXPECT_EQ(fits.loadStatus, S_OK);
  // Vertices are numbered from 0, so with 65533 of them the highest index is 65532. Finding it
  // shows that the last vertices are still used and that no index wrapped around.
  EXPECT_EQ(*std::max_element(fits.content().indices.begin(), fits.content().indices.end()), 65532);

  FigureOptions tooMany;
  tooMany.extraVertices = 65536 - FigureVertexCount(FigureOptions{});
  ASSERT_EQ(FigureVertexCount(tooMany), 65536u);
  const FigureRun refused = Run(tooMany);
  EXPECT_FALSE(refused.converted);
  EXPECT_EQ(refused.error, Input("glb2").string() +
                               " has 65536 vertices (all meshes together); a model file holds at "
                               "most 65535, since its indices are 16-bit");
}

TEST_F(ConvertFigureTest, InputsThatCannotBeConvertedSayWhatIsMissing) {
  FigureOptions noSkeleton;
  noSkeleton.skinned = false;
  FigureOptions noKnee;
  // A name that gives no hint of a knee or a shin, so the joint cannot be found by naming scheme.
  noKnee.names.leftShin = "Segment7";
  const struct {
    const char* name;
    FigureOptions figure;
    const char* format;
    std::string errorStart;
  } cases[] = {
      {"no skeleton", noSkeleton, "glb2",
       "has no skeleton: none of its meshes is weighted to bones"},
      {"no skeleton in OBJ", noSkeleton, "obj",
       "has no skeleton: none of its meshes is weighted to bones"},
      {"a knee nothing names", noKnee, "glb2",
       "cannot find XN_SKEL_LEFT_KNEE, the left shin, which starts at the left knee\nname them in "
       "a mapping file given with --map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FigureRun run = Run(c.figure, c.format);
    EXPECT_FALSE(run.converted);
    // Searched for anywhere in the message, because the path of the input can come before it.
    EXPECT_NE(run.error.find(c.errorStart), std::string::npos) << run.error;
    // A refused input must not leave a model behind, not even an empty one. None of the cases here
    // converts, so a file at this path could only come from a failed run.
    EXPECT_FALSE(std::filesystem::exists(Output()));
  }
}

TEST_F(ConvertFigureTest, AMappingFileNamesWhatTheNamesDoNot) {
  FigureOptions figure;
  figure.names.leftShin = "Segment7";
  // The figure is written once and serves all the mapping files, since only the text of the
  // mapping changes.
  Write(figure, "glb2");
  const std::filesystem::path map = folder_.path() / "joints.map";
  const struct {
    const char* name;
    const char* text;
    std::optional<std::string> error;  // none: converts
  } cases[] = {
      {"the knee by hand", "# the odd bone\nXN_SKEL_LEFT_KNEE = Segment7\n", std::nullopt},
      {"a bone the model lacks", "XN_SKEL_LEFT_KNEE = Segment8\n",
       "line 1: the model has no bone named 'Segment8' (for XN_SKEL_LEFT_KNEE)"},
      {"not a mapping", "knee: Segment7\n", "line 1: expected 'XN_SKEL_NAME = source bone'"},
      {"a joint the sensor lacks", "XN_SKEL_LEFT_TOE = mixamorig:LeftToeBase\n",
       "line 1: 'XN_SKEL_LEFT_TOE' is not a joint name (XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, "
       "...)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream truncates the file of the previous case and is closed at the end of
    // this statement, so the text is on disk before Convert reads it.
    std::ofstream(map) << c.text;
    convert::ConvertOptions options = OptionsFor("glb2");
    options.mapFile = map;
    const FigureRun run = Convert(options);
    if (!c.error) {
      ASSERT_TRUE(run.converted) << run.error;
      EXPECT_TRUE(run.Reports("joint XN_SKEL_LEFT_KNEE \"Segment7\""));
      EXPECT_EQ(run.loadStatus, S_OK);
      continue;
    }
    EXPECT_FALSE(run.converted);
    // Compared as a whole: the message must give the file, the line and the reason, so that
    // someone can correct the mapping without guessing.
    EXPECT_EQ(run.error, "mapping file " + map.string() + ", " + *c.error);
  }
  convert::ConvertOptions missing = OptionsFor("glb2");
  // A mapping file that is not there is an error with its own wording, not the same as having
  // given none.
  missing.mapFile = folder_.path() / "no-such.map";
  EXPECT_EQ(Convert(missing).error,
            "cannot read the mapping file " + missing.mapFile->string() + ": does not exist");
}

TEST_F(ConvertFigureTest, TheToolLeavesNothingBehindWhenItFails) {
  FigureOptions figure;
  figure.texture = FigureTexture::External;
  figure.names.leftShin = "Segment7";
  Write(figure, "gltf2");
  // Taken after Write, so that it includes the source and its texture; whatever a failed run adds
  // shows up as a difference.
  const std::vector<std::string> before = FilesIn(folder_.path());

  const ToolRun unfound =
      RunModelTool({"convert", Input("gltf2").string(), Output().string()}, folder_.path());
  EXPECT_EQ(unfound.exitStatus, 1);
  // Error text goes to the error stream only, so a script reading the report gets nothing from a
  // failed run.
  EXPECT_EQ(unfound.out, "");
  EXPECT_NE(unfound.err.find("sorvelin-model convert: cannot find XN_SKEL_LEFT_KNEE"),
            std::string::npos)
      << unfound.err;
  EXPECT_EQ(FilesIn(folder_.path()), before);

  // Converts, but the model cannot be written: the texture staged first goes again.
  std::ofstream(folder_.path() / "joints.map") << "XN_SKEL_LEFT_KNEE = Segment7\n";
  // A folder stands where the model should go, and it has something in it, so it cannot be
  // replaced as an empty one might be. The joints map now supplies the knee, which lets the run
  // get as far as writing.
  std::filesystem::create_directories(Output() / "inside");
  const ToolRun unwritable = RunModelTool({"convert", Input("gltf2").string(), Output().string(),
                                           "--map", (folder_.path() / "joints.map").string()},
                                          folder_.path());
  EXPECT_EQ(unwritable.exitStatus, 1);
  EXPECT_NE(unwritable.err.find("cannot write " + Output().string() + ": it is a folder"),
            std::string::npos)
      << unwritable.err;
  std::vector<std::string> expected = before;
  // These two entries were made by the test, not by the tool: dancer.vks is the folder created
  // above. The list is then sorted to match the order in which FilesIn returns the names.
  expected.push_back("dancer.vks");
  expected.push_back("joints.map");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(folder_.path()), expected);
  // Clears the output path again so that the next run can succeed and give a finished model for
  // the overwriting test below.
  std::filesystem::remove_all(Output());

  const ToolRun written = RunModelTool({"convert", Input("gltf2").string(), Output().string(),
                                        "--map", (folder_.path() / "joints.map").string()},
                                       folder_.path());
  EXPECT_EQ(written.exitStatus, 0) << written.err;
  // The leading newline demands that this text start a line of its own after earlier report lines.
  EXPECT_NE(written.out.find("\noutput \"" + Output().string() + "\" vertexFormat 0x111C"),
            std::string::npos)
      << written.out;
  EXPECT_TRUE(std::filesystem::exists(Output()));
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "dancer-figure-skin.png"));

  // A second conversion over the first that cannot write its model (the file size limit lets
  // the small texture through): the first conversion's model and texture stay as they were.
  const std::vector<std::string> converted = FilesIn(folder_.path());
  const std::string model = ReadBytes(Output());
  const std::string texture = ReadBytes(folder_.path() / "dancer-figure-skin.png");
  // Going over the file size limit normally kills a process with SIGXFSZ. Ignoring the signal in
  // the shell is inherited by the tool, so its write fails with "File too large" and it has the
  // chance to clean up. The different height makes the new model differ from the old one, so a
  // partial or complete overwrite would show in the byte comparison.
  const ToolRun cut = RunModelTool({"convert", Input("gltf2").string(), Output().string(),
                                    "--map", (folder_.path() / "joints.map").string(), "--height",
                                    "50"},
                                   folder_.path(), "trap '' XFSZ; ulimit -f 2; ");
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_NE(cut.err.find("cannot write " + Output().string() + ": File too large"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(FilesIn(folder_.path()), converted);
  EXPECT_EQ(ReadBytes(Output()), model);
  EXPECT_EQ(ReadBytes(folder_.path() / "dancer-figure-skin.png"), texture);

  // Nor may OUT be the input itself.
  const ToolRun itself =
      RunModelTool({"convert", Input("gltf2").string(), Input("gltf2").string()}, folder_.path());
  EXPECT_EQ(itself.exitStatus, 1);
  EXPECT_NE(itself.err.find(Input("gltf2").string() + " is the input itself"), std::string::npos)
      << itself.err;
  EXPECT_EQ(FilesIn(folder_.path()), converted);
}
