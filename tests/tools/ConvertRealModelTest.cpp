// Converting characters we did not make: Debian's assimp test models.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>

#include "model/BoneModel.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "tests/support/ModelFixtures.h"
#include "tests/tools/ConvertTestTool.h"
#include "tools/convert/Conversion.h"

namespace {

// The tests read these files where the distribution's package installs them. If they are absent
// the conversions fail, and the tests with them; nothing here skips.
const std::filesystem::path kModels = "/usr/share/assimp/models";
// Built from kModels when the program starts, so it has to stay below it: globals in one source
// file are initialised in the order they are written.
const std::filesystem::path kEpileptic = kModels / "X/BCN_Epileptic.X";

// Sizes of a source file as assimp reads it, to hold against the converted mesh.
struct Counts {
  std::size_t vertices = 0;
  std::size_t triangles = 0;
};

// What assimp itself reads from the file with the converter's own steps.
Counts AssimpCounts(const std::filesystem::path& file) {
  // The importer owns the scene and frees it on return, so the counts are copied out and no
  // pointer leaves this function.
  Assimp::Importer importer;
  // The steps affect the numbers: joining identical vertices lowers the vertex count, and
  // triangulating raises the face count. If the converter's steps change, these have to follow.
  const aiScene* scene =
      importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                           aiProcess_FlipUVs | aiProcess_ValidateDataStructure);
  Counts counts;
  // A file that cannot be read gives zero for both counts.
  if (scene == nullptr) return counts;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    counts.vertices += scene->mMeshes[m]->mNumVertices;
    for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f) {
      // Triangulation splits larger polygons but leaves points and lines as they are, with one or
      // two indices, and those do not count as triangles.
      counts.triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3 ? 1 : 0;
    }
  }
  return counts;
}

// What one run of Convert left behind at each stage: the conversion, its error, the load status
// and the loaded model.
struct Outcome {
  bool converted = false;
  std::string error;
  convert::Conversion conversion;
  // Keeps this value unless the load has run, so a conversion or write that failed cannot pass for
  // S_OK.
  HRESULT loadStatus = E_UNEXPECTED;
  std::unique_ptr<BoneModel> model = std::make_unique<BoneModel>();

  // Matches a whole report line, not a part of it, so the expected text must be complete down to
  // the quotes.
  bool Reports(const std::string& line) const {
    const auto& report = conversion.report;
    return std::find(report.begin(), report.end(), line) != report.end();
  }
  // The joint of a present bone, from its bind matrix (its translation row).
  std::optional<float3> Joint(const char16_t* name) {
    const Bone* bone = FindBoneByName(*model, name);
    // An absent bone gives an empty result. A test may dereference it directly just for bones that
    // the loaded model is known to hold.
    if (bone == nullptr) return std::nullopt;
    return float3{bone->bindWorld.m[3][0], bone->bindWorld.m[3][1], bone->bindWorld.m[3][2]};
  }
};

class ConvertRealModelTest : public ::testing::Test {
 protected:
  // Converts, writes and loads again, with each stage run only if the one before worked. The
  // optional map is the text of a mapping file, not its path.
  Outcome Convert(const std::filesystem::path& input, std::optional<std::string> map = {}) {
    convert::ConvertOptions options;
    options.input = input;
    // The same name for each call, so a second Convert in one test replaces the first file; each
    // outcome has its own model object.
    options.output = folder_.path() / "real.vks";
    if (map) {
      options.mapFile = folder_.path() / "real.map";
      // The temporary stream is closed at the end of this statement, so the text is on disk before
      // ConvertModel opens the file.
      std::ofstream(*options.mapFile) << *map;
    }
    Outcome outcome;
    outcome.converted = convert::ConvertModel(options, outcome.conversion, outcome.error);
    // A failed write leaves converted true and shows in loadStatus and error, so tests that use
    // the model check loadStatus as well.
    if (outcome.converted &&
        convert::WriteConversion(outcome.conversion, options.output, outcome.error)) {
      outcome.loadStatus = LoadBoneModel(nullptr, ToUtf16(options.output.string()), *outcome.model);
    }
    return outcome;
  }

  // gtest builds a new fixture for each test, and this folder with it.
  ScratchFolder folder_;
};

}  // namespace

TEST_F(ConvertRealModelTest, TheEpilepticFigureConvertsWithEveryVertexAndFace) {
  Outcome outcome = Convert(kEpileptic);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  // The figure has no texture: the one warning says so.
  EXPECT_EQ(outcome.conversion.warnings,
            std::vector<std::string>{
                "the model has no texture: it draws in flat colour (choose it with --color R,G,B)"});
  ASSERT_EQ(outcome.loadStatus, S_OK);
  JointBoneMap map;
  EXPECT_EQ(BuildJointBoneMap(map, *outcome.model), S_OK);

  const Counts source = AssimpCounts(kEpileptic);
  // A fixed number beside the comparison, because two counts of zero would also be equal.
  EXPECT_EQ(source.vertices, 3014u);
  EXPECT_EQ(outcome.model->mesh->GetNumVertices(), source.vertices);
  EXPECT_EQ(outcome.model->mesh->GetNumFaces(), source.triangles);

  for (const char* line :
       {"joint XN_SKEL_TORSO \"B_Spine1\"", "joint XN_SKEL_LEFT_SHOULDER \"B_UpperArm_Left\"",
        "joint XN_SKEL_LEFT_ELBOW \"B_ForeArm_Left\"", "joint XN_SKEL_RIGHT_HIP \"B_Hip_Right\"",
        "joint XN_SKEL_RIGHT_KNEE \"B_Knee_Right\"", "joint XN_SKEL_LEFT_FOOT \"B_Ankle_Left\"",
        "front toes mirrored no", "joined 12364 identical vertices"}) {
    EXPECT_TRUE(outcome.Reports(line)) << line;
  }
  // It stands with its arms down; the model has them straight out, the left at +x.
  const float3 shoulder = *outcome.Joint(u"XN_SKEL_LEFT_SHOULDER");
  const float3 elbow = *outcome.Joint(u"XN_SKEL_LEFT_ELBOW");
  const float3 hand = *outcome.Joint(u"XN_SKEL_LEFT_HAND");
  EXPECT_GT(shoulder.x, 0.0f);
  // Arms held straight out put shoulder, elbow and hand at one height, and the hand further out
  // than the elbow.
  EXPECT_NEAR(elbow.y, shoulder.y, 1e-3f);
  EXPECT_NEAR(hand.y, shoulder.y, 1e-3f);
  EXPECT_GT(hand.x, elbow.x);
  EXPECT_LT(outcome.Joint(u"XN_SKEL_RIGHT_HAND")->x, -10.0f);
  // Fingers, toes and the face's bones are merged; the tree is what tracking needs.
  EXPECT_EQ(FindBoneByName(*outcome.model, u"B_Finger1_Left"), nullptr);
  EXPECT_EQ(FindBoneByName(*outcome.model, u"B_Jaw"), nullptr);
  EXPECT_EQ(outcome.model->bones[0].name, std::u16string(u"XN_SKEL_TORSO"));
}

TEST_F(ConvertRealModelTest, TheSameFigureThroughGltfGivesTheSameModel) {
  Outcome fromX = Convert(kEpileptic);
  ASSERT_TRUE(fromX.converted) << fromX.error;
  Assimp::Importer importer;
  // No steps are asked for, so the exported file holds the figure as read, and joining vertices is
  // left to the converter as it was for the .X file.
  const aiScene* scene = importer.ReadFile(kEpileptic.string(), 0);
  ASSERT_NE(scene, nullptr);
  const std::filesystem::path glb = folder_.path() / "epileptic.glb";
  Assimp::Exporter exporter;
  // The exporter reads the importer's scene, so the importer has to live until this is done.
  ASSERT_EQ(exporter.Export(scene, "glb2", glb.string()), AI_SUCCESS) << exporter.GetErrorString();

  Outcome fromGlb = Convert(glb);
  ASSERT_TRUE(fromGlb.converted) << fromGlb.error;
  ASSERT_EQ(fromGlb.loadStatus, S_OK);
  for (const char16_t* joint : kJointBoneNames) {
    SCOPED_TRACE(ToUtf8(joint));
    // Both are dereferenced unchecked, which relies on the two models having a bone for each name
    // in kJointBoneNames.
    const float3 a = *fromX.Joint(joint), b = *fromGlb.Joint(joint);
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
  }
  EXPECT_EQ(fromGlb.model->mesh->GetNumVertices(), fromX.model->mesh->GetNumVertices());
}

TEST_F(ConvertRealModelTest, ModelsThatAreNoHumanoidsSayWhatIsMissing) {
  const struct {
    const char* name;
    std::filesystem::path file;
    // Pieces that must each occur somewhere in the one error text, so a message may list several
    // missing joints at once.
    std::vector<std::string> said;
  } cases[] = {
      {"a mesh without bones",
       kModels / "Collada/human.zae",
       {"has no skeleton: none of its meshes is weighted to bones"}},
      {"arms without elbows, legs without hips",
       kModels / "MDL/MDL (HL1)/man.mdl",
       {"cannot find XN_SKEL_LEFT_ELBOW", "cannot find XN_SKEL_RIGHT_HIP",
        "the rig's bones are '<MDL_bones>', 'Root', 'Pelvis', 'RightLeg', 'LeftLeg'"}},
      {"a bending cylinder",
       kModels / "FBX/huesitos.fbx",
       {"cannot find XN_SKEL_TORSO", "cannot find XN_SKEL_RIGHT_KNEE"}},
      {"a quadruped", kModels / "X/Testwuson.X", {"cannot find XN_SKEL_LEFT_SHOULDER"}},
      {"no such file", kModels / "X/no-such-file.x", {"cannot read "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Convert(c.file);
    EXPECT_FALSE(outcome.converted);
    for (const std::string& said : c.said) {
      EXPECT_NE(outcome.error.find(said), std::string::npos) << outcome.error;
    }
    // Convert writes only after a successful conversion, and the cases share one folder, so a file
    // here would mean that one of them got through.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "real.vks"));
  }
}

TEST_F(ConvertRealModelTest, AMotionFilesOwnSkeletonConvertsAsAStickFigure) {
  // assimp reads a BVH file as its skeleton with a mesh of one spike a bone.
  Outcome outcome = Convert(kModels / "BVH/01_01.bvh");
  ASSERT_TRUE(outcome.converted) << outcome.error;
  ASSERT_EQ(outcome.loadStatus, S_OK);
  JointBoneMap map;
  EXPECT_EQ(BuildJointBoneMap(map, *outcome.model), S_OK);
  // The same choices as for the CMU rig in the naming test: LowerBack is the torso, and LeftLeg,
  // below LeftUpLeg, is the knee.
  EXPECT_TRUE(outcome.Reports("joint XN_SKEL_TORSO \"LowerBack\""));
  EXPECT_TRUE(outcome.Reports("joint XN_SKEL_LEFT_KNEE \"LeftLeg\""));
  EXPECT_EQ(outcome.model->vertexFormat, 0x101Cu);  // normals, no texture coordinates
}

TEST_F(ConvertRealModelTest, AFileOfLinesHoldsNoMeshToConvert) {
  const std::filesystem::path lines = folder_.path() / "lines.obj";
  // Three points and two line elements without a face, so the file can be read but has nothing to
  // triangulate.
  std::ofstream(lines) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n";
  const Outcome outcome = Convert(lines);
  EXPECT_FALSE(outcome.converted);
  EXPECT_EQ(outcome.error, lines.string() + " holds no triangle mesh");
}

TEST_F(ConvertRealModelTest, AMappingFileStandsAQuadrupedUpAsADancer) {
  // Names the torso and the upper two joints of each limb, and nothing for neck, head, hands or
  // feet. Without a map the same file is refused for want of a left shoulder, as the test of
  // non-humanoids shows.
  const std::string map =
      "# forelegs as arms, hind legs as legs\n"
      "XN_SKEL_TORSO = Spine_Front01\n"
      "XN_SKEL_LEFT_SHOULDER = ForeLeg_L_01\n"
      "XN_SKEL_LEFT_ELBOW = ForeLeg_L_02\n"
      "XN_SKEL_RIGHT_SHOULDER = ForeLeg_R_01\n"
      "XN_SKEL_RIGHT_ELBOW = ForeLeg_R_02\n"
      "XN_SKEL_LEFT_HIP = HindLeg_L_01\n"
      "XN_SKEL_LEFT_KNEE = HindLeg_L_02\n"
      "XN_SKEL_RIGHT_HIP = HindLeg_R_01\n"
      "XN_SKEL_RIGHT_KNEE = HindLeg_R_02\n";
  Outcome outcome = Convert(kModels / "X/Testwuson.X", map);
  ASSERT_TRUE(outcome.converted) << outcome.error;
  ASSERT_EQ(outcome.loadStatus, S_OK);
  JointBoneMap joints;
  EXPECT_EQ(BuildJointBoneMap(joints, *outcome.model), S_OK);
  EXPECT_EQ(outcome.model->mesh->GetNumVertices(),
            AssimpCounts(kModels / "X/Testwuson.X").vertices);
  // Its body now rises from the hind legs to the forelegs.
  EXPECT_GT(outcome.Joint(u"XN_SKEL_LEFT_SHOULDER")->y, outcome.Joint(u"XN_SKEL_LEFT_HIP")->y);
}

// What the tool says to a modeller besides the conversion itself: an OUT without the model
// file's ending, and the colour a model without texture is drawn in.
TEST_F(ConvertRealModelTest, TheToolWarnsOfAnOddEndingAndTakesTheFlatColour) {
  const std::filesystem::path out = folder_.path() / "epileptic.model";
  const ToolRun run = RunModelTool(
      {"convert", kEpileptic.string(), out.string(), "--color", "0.2,0.4,0.8"}, folder_.path());
  // Warnings go to the error stream but leave the exit status at 0.
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("warning: " + out.string() + " does not end in .vks"), std::string::npos)
      << run.err;
  // The newline right after "colour" matters: without --color the warning goes on with a hint to
  // use it, and once a colour is given that hint must be gone.
  EXPECT_NE(run.err.find("warning: the model has no texture: it draws in flat colour\n"),
            std::string::npos)
      << run.err;
  auto model = std::make_unique<BoneModel>();
  ASSERT_EQ(LoadBoneModel(nullptr, ToUtf16(out.string()), *model), S_OK);
  ASSERT_GT(model->subsetCount, 0);
  // Blue is the third number of 0.2,0.4,0.8, so this also shows that the order R,G,B is kept.
  EXPECT_FLOAT_EQ(model->subsets[0].material.Diffuse.b, 0.8f);

  const ToolRun bad = RunModelTool({"convert", kEpileptic.string(), out.string(), "--color", "1,2"},
                                   folder_.path());
  // Two numbers instead of three are refused with status 2, and the message repeats the text as it
  // was typed.
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.err.find("--color wants R,G,B, each from 0 to 1, not '1,2'"), std::string::npos)
      << bad.err;
}
