/*
 * Writes model files into a scratch folder, loads them and checks the result for good, unusual and
 * damaged input. SmallModel supplies a valid description; a test edits it before
 * SerializeModelFile turns it into bytes, or patches the bytes afterwards at places found through
 * OffsetsOf. The fixture loads into one and the same model object, so a second load within a test
 * also shows what happens to the data of the first. After a failed load the model must be as
 * ExpectEmpty describes it, whichever step failed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelFileFormat.h"
#include "model/ModelLoader.h"
#include "render/ManagedMesh.h"
#include "tests/support/MatrixAssertions.h"
#include "tests/support/ModelFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The formats share their first 28 bytes: 12 of position, then 16 of blend data. What a format
// adds follows from byte 28.
constexpr std::uint32_t kVertexFormats[] = {0x100C, 0x101C, 0x110C, 0x111C};

// Goes through the whole bone table, because a load that fails late may already have filled it.
// Looking at the first child entry is enough, since a -1 there makes the list empty.
void ExpectEmpty(const BoneModel& model) {
  EXPECT_EQ(model.vertexFormat, 0u);
  EXPECT_EQ(model.mesh, nullptr);
  EXPECT_EQ(model.subsetCount, 0);
  EXPECT_EQ(model.subsets, nullptr);
  EXPECT_EQ(model.skinPointCount, 0);
  EXPECT_EQ(model.skinPoints, nullptr);
  EXPECT_EQ(model.vertexSkinPoints, nullptr);
  EXPECT_EQ(model.anchor.x, 0.0f);
  EXPECT_EQ(model.anchor.y, 0.0f);
  EXPECT_EQ(model.anchor.z, 0.0f);
  for (const Bone& bone : model.bones) {
    EXPECT_FALSE(bone.present);
    EXPECT_EQ(bone.children[0], -1);
    EXPECT_EQ(bone.name[0], u'\0');
  }
}

// Only three weights are stored for four bones; in Direct3D vertex blending the last weight is
// what the others leave of 1.
struct Blend {
  std::uint8_t indices[4];
  float weights[3];
};

Blend BlendOf(const BoneModel& model, std::uint32_t vertex) {
  // The cast makes the offset a size_t product. The fields are then copied out with memcpy,
  // because reading floats through a cast byte pointer would break the aliasing rules.
  const std::uint8_t* bytes =
      model.mesh->VertexData() + static_cast<std::size_t>(vertex) * model.mesh->GetStride();
  Blend blend;
  std::memcpy(blend.weights, bytes + model_file::kBlendWeightsOffset, sizeof blend.weights);
  std::memcpy(blend.indices, bytes + model_file::kBlendIndicesOffset, sizeof blend.indices);
  return blend;
}

// Reads up to the first NUL, so the array must contain one.
std::u16string TexturePath(const ModelSubset& subset) {
  return std::u16string(subset.texturePath);
}

// Writes UTF-16 units straight into the file image, behind the subset's material, which allows
// names that are malformed or fill the whole field. A shorter name is padded with NULs; one of
// kTextureNameUnits units leaves no NUL at all.
void SetTextureName(Bytes& bytes, std::size_t subsetOffset, const std::u16string& name) {
  const std::size_t field = subsetOffset + model_file::kMaterialBytes;
  for (std::size_t i = 0; i < model_file::kTextureNameUnits; ++i) {
    PutUint16(bytes, field + 2 * i, i < name.size() ? name[i] : u'\0');
  }
}

class ModelLoaderTest : public ::testing::Test {
 protected:
  HRESULT Load(const Bytes& bytes) {
    // The file name and the model object are the same in each call, so a second Load in a test is
    // a reload over the first.
    return LoadBoneModel(nullptr, folder.Write("model.vks", bytes), *model);
  }
  HRESULT Load(const ModelFileContent& content) { return Load(SerializeModelFile(content)); }

  ScratchFolder folder;
  std::unique_ptr<BoneModel> model = std::make_unique<BoneModel>();
};

}  // namespace

TEST_F(ModelLoaderTest, LoadsEachVertexFormat) {
  for (std::uint32_t format : kVertexFormats) {
    SCOPED_TRACE(format);
    const ModelFileContent content = SmallModel(format);
    ASSERT_EQ(Load(content), S_OK);

    EXPECT_EQ(model->vertexFormat, format);
    ASSERT_NE(model->mesh, nullptr);
    const ManagedMesh& mesh = *model->mesh;
    EXPECT_EQ(mesh.GetFVF(), format);
    EXPECT_EQ(mesh.GetNumVertices(), 4u);
    EXPECT_EQ(mesh.GetNumFaces(), 2u);
    const std::uint32_t stride = VertexStrideOf(format);
    EXPECT_EQ(mesh.GetStride(), stride);
    // Everything but the blend data arrives as the file has it.
    for (std::uint32_t v = 0; v < 4; ++v) {
      // Compares bytes 0 to 11 and everything from 28 on. For 0x100C the second part is 28 - 28 =
      // 0 bytes long, and memcmp of nothing gives 0; for 0x111C it is 20 bytes.
      const std::uint8_t* loaded = mesh.VertexData() + v * stride;
      const std::uint8_t* stored = content.vertexBytes.data() + v * stride;
      EXPECT_EQ(std::memcmp(loaded, stored, model_file::kBlendWeightsOffset), 0);
      EXPECT_EQ(std::memcmp(loaded + 28, stored + 28, stride - 28), 0);
    }
    EXPECT_TRUE(std::equal(content.indices.begin(), content.indices.end(), mesh.IndexData()));
    EXPECT_TRUE(std::equal(content.faceSubsets.begin(), content.faceSubsets.end(),
                           mesh.AttributeData()));

    ASSERT_EQ(model->subsetCount, 1);
    const ModelSubset& subset = model->subsets[0];
    EXPECT_EQ(std::memcmp(&subset.material, &content.subsets[0].material, sizeof(Material)), 0);
    EXPECT_EQ(TexturePath(subset), u"");
    EXPECT_EQ(subset.texture, nullptr);

    EXPECT_EQ(model->anchor.y, 10.0f);
    // Covers empty slots as well, since their records are copied too.
    for (int slot = 0; slot < kMaxBones; ++slot) {
      SCOPED_TRACE(slot);
      const Bone& bone = model->bones[slot];
      const ModelFileBone& stored = content.bones[slot];
      EXPECT_EQ(bone.present, stored.present);
      EXPECT_EQ(bone.index, slot);
      EXPECT_TRUE(std::equal(stored.children.begin(), stored.children.end(), bone.children));
      EXPECT_EQ(std::u16string(bone.name), stored.name);
      EXPECT_EQ(bone.bindWorld, stored.bindWorld);
      EXPECT_EQ(bone.bindLocal, stored.bindLocal);
      // A loaded model starts in its bind pose, so it can be evaluated before any rotation is set.
      EXPECT_EQ(bone.poseLocalRotation, Matrix4::Identity());
      EXPECT_EQ(bone.poseWorldRotation, Matrix4::Identity());
      // Each bone points back at the table it lives in, so that code given a single bone can get
      // at the others.
      EXPECT_EQ(bone.table, model->bones);
    }

    // The array has room for one skin point per vertex, 4 here, although the file stores only 3.
    // The entry past the count has -1 for its bones, so a vertex that names it is within the array
    // and simply has no bones.
    EXPECT_EQ(model->skinPointCount, 3);
    EXPECT_EQ(model->skinPointCapacity, 4);
    EXPECT_EQ(model->skinPoints[1].boneIndices[1], 2);
    for (std::int32_t bone : model->skinPoints[3].boneIndices) EXPECT_EQ(bone, -1);
    EXPECT_TRUE(std::equal(content.vertexSkinPoints.begin(), content.vertexSkinPoints.end(),
                           model->vertexSkinPoints.get()));

    // The names in the small model are enough for the whole joint map; slot 8 serves as the right
    // knee, which the reload test below relies on.
    JointBoneMap joints;
    EXPECT_EQ(BuildJointBoneMap(joints, *model), S_OK);
    EXPECT_EQ(joints.rightKnee, &model->bones[8]);
  }
}

// With n bones in the skin point, the share is 1/n, and a -1 is stored as index 0. Bones 3 and 7
// give weights 0.5, 0.5 and 0; four bones give 0.25 three times, and the fourth share is not
// stored.
TEST_F(ModelLoaderTest, SpreadsEachVertexEvenlyOverItsSkinPointsBones) {
  struct Case {
    const char* name;
    std::array<std::int32_t, 4> boneIndices;
    std::array<std::uint8_t, 4> indices;
    std::array<float, 3> weights;
  };
  // The weights are compared exactly, so this has to be the float quotient and not a rounded
  // decimal.
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {"one bone", {5, -1, -1, -1}, {5, 0, 0, 0}, {1.0f, 0.0f, 0.0f}},
      {"two bones", {3, 7, -1, -1}, {3, 7, 0, 0}, {0.5f, 0.5f, 0.0f}},
      {"three bones", {4, 6, 8, -1}, {4, 6, 8, 0}, {third, third, third}},
      {"four bones", {3, 7, 9, 11}, {3, 7, 9, 11}, {0.25f, 0.25f, 0.25f}},
      {"no bone", {-1, -1, -1, -1}, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
      {"a -1 does not end the count", {-1, 5, -1, 31}, {0, 5, 0, 31}, {0.5f, 0.5f, 0.0f}},
  };
  for (std::uint32_t format : kVertexFormats) {
    ModelFileContent content = SmallModel(format);
    // The file's own blend bytes are noise; loading replaces them.
    for (std::size_t v = 0; v < content.vertexCount; ++v) {
      // Bytes 12 to 27 hold the three weights and four index bytes in each format; a field the
      // loader missed would still read 0xAB.
      std::memset(content.vertexBytes.data() + v * VertexStrideOf(format) + 12, 0xAB, 16);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in format " + std::to_string(format));
      content.skinPoints[0].boneIndices = c.boneIndices;  // vertex 0's skin point
      ASSERT_EQ(Load(content), S_OK);
      const Blend blend = BlendOf(*model, 0);
      EXPECT_TRUE(std::equal(c.indices.begin(), c.indices.end(), blend.indices));
      for (int w = 0; w < 3; ++w) EXPECT_EQ(blend.weights[w], c.weights[w]) << w;
    }
  }
}

// A vertex may name a skin point up to the vertex count, not just up to the number of points in
// the file. Points 1 to 3 are therefore accepted here, though only point 0 is stored.
TEST_F(ModelLoaderTest, AVertexPastTheSkinPointsGetsNoBones) {
  ModelFileContent content = SmallModel();
  content.skinPoints.resize(1);  // P = 1: vertices naming points 1 to 3 have no bones
  content.skinPoints[0].boneIndices = {6, -1, -1, -1};
  content.vertexSkinPoints = {0, 1, 2, 3};
  for (std::size_t v = 0; v < content.vertexCount; ++v) {
    std::memset(content.vertexBytes.data() + v * 28 + 12, 0xAB, 16);
  }
  ASSERT_EQ(Load(content), S_OK);
  EXPECT_EQ(model->skinPointCount, 1);
  EXPECT_EQ(BlendOf(*model, 0).indices[0], 6);
  for (std::uint32_t v = 1; v < 4; ++v) {
    SCOPED_TRACE(v);
    const Blend blend = BlendOf(*model, v);
    // Zeros instead of 0xAB show that the blend bytes are rewritten for vertices without bones
    // too.
    for (std::uint8_t index : blend.indices) EXPECT_EQ(index, 0);
    for (float weight : blend.weights) EXPECT_EQ(weight, 0.0f);
  }
}

// Shows, with the refusal test below, where the loader draws the line. Child lists are checked
// only in present bones and only up to the first -1, so odd values elsewhere are copied without
// harm to the load.
TEST_F(ModelLoaderTest, FileEdgesThatStillLoad) {
  // change edits the description before it is serialized, patch edits the finished bytes, and
  // check looks at the model once the load has returned S_OK.
  struct Case {
    const char* name;
    std::function<void(ModelFileContent&)> change;
    std::function<void(Bytes&, const ModelFileOffsets&)> patch;
    std::function<void(BoneModel&)> check;
  };
  const auto none = [](ModelFileContent&) {};
  const auto unpatched = [](Bytes&, const ModelFileOffsets&) {};
  const Case cases[] = {
      {"trailing bytes are ignored", none,
       [](Bytes& bytes, const ModelFileOffsets&) { bytes.insert(bytes.end(), 100, 0x5A); },
       [](BoneModel& m) { EXPECT_EQ(m.skinPointCount, 3); }},
      {"no subsets", [](ModelFileContent& c) { c.subsets.clear(); }, unpatched,
       [](BoneModel& m) {
         // Without subsets the mesh and the bones still have to arrive.
         EXPECT_EQ(m.subsetCount, 0);
         EXPECT_NE(m.mesh, nullptr);
         EXPECT_TRUE(m.bones[0].present);
       }},
      {"no skin points", [](ModelFileContent& c) { c.skinPoints.clear(); }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.skinPointCount, 0); }},
      {"as many skin points as vertices",
       [](ModelFileContent& c) { c.skinPoints.resize(c.vertexCount); }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.skinPointCount, 4); }},
      {"a face in a subset that does not exist",
       [](ModelFileContent& c) { c.faceSubsets[1] = 7; }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.mesh->AttributeData()[1], 7u); }},
      {"a face naming the last vertex", [](ModelFileContent& c) { c.indices[0] = 3; }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.mesh->IndexData()[0], 3u); }},
      {"skin points naming slots 0 and 31",
       [](ModelFileContent& c) { c.skinPoints[0].boneIndices = {0, 31, -1, -1}; }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.skinPoints[0].boneIndices[1], 31); }},
      {"a present bone after an empty slot",
       [](ModelFileContent& c) {
         c.bones[12].present = true;
         c.bones[12].name = u"after gap";
         c.bones[2].children[0] = 12;
       },
       unpatched,
       [](BoneModel& m) {
         // The search by name goes on past empty slots, unlike the parent search, which ends at
         // the first one.
         EXPECT_EQ(FindBoneByName(m, u"after gap"), &m.bones[12]);
       }},
      {"a child naming an empty slot",
       [](ModelFileContent& c) { c.bones[2].children[0] = 20; }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.bones[2].children[0], 20); }},
      {"an empty slot's record is copied but stays absent",
       [](ModelFileContent& c) {
         c.bones[20].name = u"XN_SKEL_GHOST";
         c.bones[20].children = {};  // zeros: would be a cycle if it were walked
         // In a present bone's list a 99 before any -1 would be out of range and fail the load.
         c.bones[20].children[1] = 99;
         c.bones[20].bindLocal = Matrix4::Translation(1.0f, 2.0f, 3.0f);
       },
       unpatched,
       [](BoneModel& m) {
         EXPECT_FALSE(m.bones[20].present);
         EXPECT_EQ(std::u16string(m.bones[20].name), u"XN_SKEL_GHOST");
         EXPECT_EQ(m.bones[20].children[1], 99);
         EXPECT_EQ(m.bones[20].bindLocal, Matrix4::Translation(1.0f, 2.0f, 3.0f));
         // Being absent outweighs having a name: the record is there, but the search does not
         // return it.
         EXPECT_EQ(FindBoneByName(m, u"XN_SKEL_GHOST"), nullptr);
       }},
      {"list values after the first -1 are not read",
       [](ModelFileContent& c) { c.bones[2].children[1] = 99; }, unpatched,
       [](BoneModel& m) { EXPECT_EQ(m.bones[2].children[1], 99); }},
      {"a list of 32 children",
       [](ModelFileContent& c) {
         // Naming an empty slot over and over is accepted, whereas naming a present bone twice is
         // refused. The list fills the array, so no -1 ends it and the last entry must still
         // count.
         c.bones[2].children.fill(30);  // an empty slot, skipped by the walks
         c.bones[2].children[31] = 9;
         c.bones[9].present = true;
       },
       unpatched, [](BoneModel& m) { EXPECT_EQ(m.bones[2].children[31], 9); }},
      {"an unreachable bone listing the root",
       [](ModelFileContent& c) {
         // No list names bone 9, so the root gains a parent but no cycle arises. The refusal test
         // has the counterpart, where a bone below the root lists it.
         c.bones[9].present = true;
         c.bones[9].children[0] = 0;
       },
       unpatched, [](BoneModel& m) { EXPECT_EQ(m.bones[9].children[0], 0); }},
      {"a 32-unit bone name without NUL",
       [](ModelFileContent& c) { c.bones[4].name = std::u16string(32, u'n'); }, unpatched,
       [](BoneModel& m) {
         // The name fills its field in the file, yet it must compare as exactly 32 units, without
         // running on into what follows.
         EXPECT_EQ(FindBoneByName(m, std::u16string(32, u'n').c_str()), &m.bones[4]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFileContent content = SmallModel();
    c.change(content);
    Bytes bytes = SerializeModelFile(content);
    // The offsets are taken from the changed description, because adding or removing subsets or
    // skin points changes the layout of the file.
    c.patch(bytes, OffsetsOf(content));
    ASSERT_EQ(Load(bytes), S_OK);
    c.check(*model);
  }
}

// The status depends on the check that fails. Counts whose arrays would not fit in 32 bits give
// E_OUTOFMEMORY, numbers or format codes the mesh factory rejects give D3DERR_INVALIDCALL, and the
// other cases give E_UNEXPECTED.
TEST_F(ModelLoaderTest, RefusesMalformedFilesAndLeavesTheModelEmpty) {
  struct Case {
    const char* name;
    std::function<void(ModelFileContent&)> change;
    std::function<void(Bytes&, const ModelFileOffsets&)> patch;
    HRESULT expected;
  };
  const auto none = [](ModelFileContent&) {};
  const auto unpatched = [](Bytes&, const ModelFileOffsets&) {};
  // Builds a patch that overwrites one 32-bit value. The member pointer picks the section and
  // extra moves on in bytes: vertexSkinPoints with an extra of 12 is the entry of the fourth
  // vertex, at 4 bytes an entry.
  const auto putInt = [](std::size_t ModelFileOffsets::*field, std::int32_t value,
                         std::size_t extra = 0) {
    // Captures by value, because the returned lambda runs after putInt's own parameters are gone.
    return [=](Bytes& bytes, const ModelFileOffsets& at) {
      PutInt32(bytes, at.*field + extra, value);
    };
  };
  // Bone 2 already hangs below bone 1, so this closes the ring 1 -> 2 -> 1.
  const auto cycle = [](ModelFileContent& c) { c.bones[2].children[0] = 1; };
  // Values sit close to their limits where possible. The model has 4 vertices, so 5 skin points
  // are one too many and vertex 4 is the first that does not exist; it is written at byte 10 of
  // the indices, the last corner of the second face. A negative count acts as a huge unsigned one,
  // which is why -1 subsets fail on the array size, while 1000 subsets fail only because the file
  // ends first.
  const Case cases[] = {
      // Markers.
      {"start marker in lower case", none,
       [](Bytes& bytes, const ModelFileOffsets&) { std::memcpy(&bytes[27], "start", 5); },
       E_UNEXPECTED},
      {"start marker, first byte", none,
       [](Bytes& bytes, const ModelFileOffsets&) { bytes[0] = '+'; }, E_UNEXPECTED},
      {"end marker, last byte", none,
       [](Bytes& bytes, const ModelFileOffsets& at) { bytes[at.endMarker + 33] = '+'; },
       E_UNEXPECTED},
      {"end marker of the start", none,
       [](Bytes& bytes, const ModelFileOffsets& at) {
         // Both markers are 34 bytes long, so the start marker covers the end marker exactly.
         std::memcpy(&bytes[at.endMarker], model_file::kStartMarker.data(), 34);
       },
       E_UNEXPECTED},
      {"empty file", none, [](Bytes& bytes, const ModelFileOffsets&) { bytes.clear(); },
       E_UNEXPECTED},
      // Counts.
      {"negative subset count", none, putInt(&ModelFileOffsets::subsetCount, -1), E_OUTOFMEMORY},
      {"subset array beyond 32 bits", none, putInt(&ModelFileOffsets::subsetCount, 0x7FFFFFFF),
       E_OUTOFMEMORY},
      {"more subsets than the file holds", none, putInt(&ModelFileOffsets::subsetCount, 1000),
       E_UNEXPECTED},
      {"negative skin-point count", none, putInt(&ModelFileOffsets::skinPointCount, -1),
       E_OUTOFMEMORY},
      {"skin-point array beyond 32 bits", none,
       putInt(&ModelFileOffsets::skinPointCount, 0x7FFFFFFF), E_OUTOFMEMORY},
      {"more skin points than vertices", none, putInt(&ModelFileOffsets::skinPointCount, 5),
       E_UNEXPECTED},
      {"no vertices", none, putInt(&ModelFileOffsets::vertexCount, 0), D3DERR_INVALIDCALL},
      {"no faces", none, putInt(&ModelFileOffsets::faceCount, 0), D3DERR_INVALIDCALL},
      {"negative vertex count", none, putInt(&ModelFileOffsets::vertexCount, -4),
       D3DERR_INVALIDCALL},
      {"more vertices than 16-bit indices reach", none,
       putInt(&ModelFileOffsets::vertexCount, 65537), D3DERR_INVALIDCALL},
      {"negative face count", none, putInt(&ModelFileOffsets::faceCount, -2), E_OUTOFMEMORY},
      {"more faces than the file holds", none, putInt(&ModelFileOffsets::faceCount, 50000000),
       E_UNEXPECTED},
      {"more vertices than the file holds", none, putInt(&ModelFileOffsets::vertexCount, 60000),
       E_UNEXPECTED},
      // Codes the mesh takes but no model has fail after the mesh is made; invalid ones fail
      // at the mesh.
      {"position alone", none, putInt(&ModelFileOffsets::vertexFormat, 0x0002), E_UNEXPECTED},
      {"skinned format without the byte indices", none,
       putInt(&ModelFileOffsets::vertexFormat, 0x000C), E_UNEXPECTED},
      {"position, normal and texture coordinates", none,
       putInt(&ModelFileOffsets::vertexFormat, 0x0112), E_UNEXPECTED},
      {"five blend weights", none, putInt(&ModelFileOffsets::vertexFormat, 0x000E),
       D3DERR_INVALIDCALL},
      {"a reserved bit", none, putInt(&ModelFileOffsets::vertexFormat, 0x100D),
       D3DERR_INVALIDCALL},
      // Data out of range.
      {"face naming vertex V", none,
       [](Bytes& bytes, const ModelFileOffsets& at) { PutUint16(bytes, at.indices + 10, 4); },
       E_UNEXPECTED},
      {"vertex naming skin point V", none, putInt(&ModelFileOffsets::vertexSkinPoints, 4, 12),
       E_UNEXPECTED},
      {"vertex naming skin point -1", none, putInt(&ModelFileOffsets::vertexSkinPoints, -1),
       E_UNEXPECTED},
      {"skin point naming slot 32",
       [](ModelFileContent& c) { c.skinPoints[2].boneIndices = {1, 32, -1, -1}; }, unpatched,
       E_UNEXPECTED},
      {"skin point naming slot -2",
       [](ModelFileContent& c) { c.skinPoints[0].boneIndices = {-2, -1, -1, -1}; }, unpatched,
       E_UNEXPECTED},
      // Bone lists.
      {"child slot 32", [](ModelFileContent& c) { c.bones[8].children[0] = 32; }, unpatched,
       E_UNEXPECTED},
      {"child slot -2", [](ModelFileContent& c) { c.bones[0].children[4] = -2; }, unpatched,
       E_UNEXPECTED},
      {"a cycle below the root", cycle, unpatched, E_UNEXPECTED},
      {"a bone listing itself", [](ModelFileContent& c) { c.bones[4].children[0] = 4; },
       unpatched, E_UNEXPECTED},
      {"a cycle apart from the root",
       [](ModelFileContent& c) {
         // These two bones list only each other and cannot be reached from the root, so a check
         // that merely walked down from slot 0 would miss them.
         for (int slot : {10, 11}) c.bones[slot].present = true;
         c.bones[10].children[0] = 11;
         c.bones[11].children[0] = 10;
       },
       unpatched, E_UNEXPECTED},
      {"a bone listed twice in one list", [](ModelFileContent& c) { c.bones[1].children[1] = 2; },
       unpatched, E_UNEXPECTED},
      {"a bone listed in two lists", [](ModelFileContent& c) { c.bones[3].children[1] = 2; },
       unpatched, E_UNEXPECTED},
      {"the root listed below itself", [](ModelFileContent& c) { c.bones[6].children[0] = 0; },
       unpatched, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Load(SmallModel()), S_OK);  // a loaded model does not survive the failed reload
    ModelFileContent content = SmallModel();
    c.change(content);
    Bytes bytes = SerializeModelFile(content);
    c.patch(bytes, OffsetsOf(content));
    EXPECT_EQ(Load(bytes), c.expected);
    ExpectEmpty(*model);
  }
}

// Whatever section the cut falls into, the status must be the same as for a damaged file. A cut
// must not surface as a failed allocation or as a mesh error, even where it goes through a count.
TEST_F(ModelLoaderTest, AFileCutAnywhereFailsWithUnexpected) {
  ModelFileContent content = SmallModel(0x111C);
  // A second subset makes the cuts pass through a record that is not the first of its array.
  content.subsets.push_back(content.subsets[0]);
  const Bytes bytes = SerializeModelFile(content);
  const std::u16string path = folder.Write("model.vks", bytes);
  const std::filesystem::path file = folder.path() / "model.vks";
  // From the longest cut down, one byte at a time: every section's every byte.
  for (std::size_t size = bytes.size(); size-- > 0;) {
    // Sizes run from one byte short of the whole file down to 0. Shrinking in place works only in
    // this direction, as growing the file again would fill it with zeros.
    std::filesystem::resize_file(file, size);
    const HRESULT status = LoadBoneModel(nullptr, path, *model);
    // Stops at the first wrong status, since one missed length check could otherwise report a
    // failure for a long run of sizes.
    if (status != E_UNEXPECTED) {
      ADD_FAILURE() << "a file cut to " << size << " bytes gave " << status;
      break;
    }
  }
  ExpectEmpty(*model);
}

TEST_F(ModelLoaderTest, FilesThatCannotBeOpenedFailWithUnexpected) {
  // A missing file, a folder and a path the file system rejects must all come back as a status,
  // not as an exception.
  const std::u16string paths[] = {
      folder.File("missing.vks"),
      folder.File(""),  // the folder itself
      folder.File(std::string(300, 'd') + "/model.vks"),  // a directory part over 255 units
  };
  for (const std::u16string& path : paths) {
    EXPECT_EQ(LoadBoneModel(nullptr, path, *model), E_UNEXPECTED);
    ExpectEmpty(*model);
  }
}

// The second model has less of everything that could be left over: a smaller vertex format, no
// subsets and one bone fewer.
TEST_F(ModelLoaderTest, ReloadingReplacesTheModel) {
  ModelFileContent first = SmallModel(0x111C);
  first.subsets.push_back(first.subsets[0]);
  ASSERT_EQ(Load(first), S_OK);
  ModelFileContent second = SmallModel();
  second.subsets.clear();
  second.bones[8].present = false;
  // Takes the removed bone out of its parent's list as well, so that the list does not name an
  // empty slot.
  second.bones[7].children[0] = -1;
  ASSERT_EQ(Load(second), S_OK);
  EXPECT_EQ(model->vertexFormat, 0x100Cu);
  EXPECT_EQ(model->subsetCount, 0);
  EXPECT_FALSE(model->bones[8].present);
  JointBoneMap joints;
  // Fails because the right knee has no bone now; success would mean that bone 8 of the first
  // model was still there.
  EXPECT_EQ(BuildJointBoneMap(joints, *model), E_UNEXPECTED);
}

class ModelTextureTest : public ModelLoaderTest {
 protected:
  // The model file with subset 0 naming name (UTF-16, possibly without a NUL).
  HRESULT LoadNaming(const std::u16string& name) {
    const ModelFileContent content = SmallModel(0x110C);
    Bytes bytes = SerializeModelFile(content);
    SetTextureName(bytes, OffsetsOf(content).subsets, name);
    return Load(bytes);
  }
  // Ends in a separator, so a texture name can be appended to it directly.
  std::u16string Directory() const { return folder.File(""); }

  static constexpr std::uint8_t kTexel[4] = {200, 100, 50, 128};
};

TEST_F(ModelTextureTest, LoadsTheNamedTextureBesideTheModel) {
  std::filesystem::create_directory(folder.path() / "textures");
  // The last name contains U+1F600, which takes two UTF-16 units, so the pair has to be converted
  // as one character to find the file.
  const struct {
    const char* name;
    std::u16string textureName;
    std::filesystem::path file;
  } cases[] = {
      {"plain name", u"skin.png", folder.path() / "skin.png"},
      {"in a subfolder", u"textures/skin.png", folder.path() / "textures" / "skin.png"},
      {"beyond ASCII", u"\u76ae\u819a-\U0001F600.png",
       folder.path() / std::filesystem::path(u8"\u76ae\u819a-\U0001F600.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WritePng(c.file, 3, 2, kTexel));
    ASSERT_EQ(LoadNaming(c.textureName), S_OK);
    const ModelSubset& subset = model->subsets[0];
    // The stored path is the model's directory followed by the name as the file has it, with the
    // subfolder and its slash kept.
    EXPECT_EQ(TexturePath(subset), Directory() + c.textureName);
    ASSERT_NE(subset.texture, nullptr);
    EXPECT_EQ(subset.texture->Width(), 3);
    EXPECT_EQ(subset.texture->Height(), 2);
    EXPECT_TRUE(std::equal(kTexel, kTexel + 4, subset.texture->Pixels().begin()));
  }
}

// A subset with an empty name loads without a texture, but a name that leads to none fails the
// load and discards the mesh and bones as well.
TEST_F(ModelTextureTest, ATextureThatCannotBeHadFailsTheWholeLoad) {
  std::ofstream(folder.path() / "garbage.png", std::ios::binary) << "not an image";
  // The lone surrogate is not valid UTF-16. The full field has 1024 units, more than a texture
  // path can hold even before the directory is added.
  const struct {
    const char* name;
    std::u16string textureName;
  } cases[] = {
      {"missing file", u"missing.png"},
      {"undecodable file", u"garbage.png"},
      {"a folder", u"."},
      {"unpaired surrogate", u"skin\xD800.png"},
      {"field full without NUL", std::u16string(1024, u'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadNaming(c.textureName), E_UNEXPECTED);
    ExpectEmpty(*model);
  }
}

TEST_F(ModelTextureTest, TheTexturePathHoldsAtMost1023Units) {
  // Folders of 200 units bring directory plus name to exactly 1023 and 1024 units.
  const std::size_t directoryUnits = Directory().size();
  std::u16string relative;
  std::filesystem::path folderPath = folder.path();
  // Adds folders of 201 units, slash included, while the sum stays under 1000. With a directory of
  // 50 units four are added, making 854, and the file name gets the remaining 1023 - 854 = 169
  // units.
  while (directoryUnits + relative.size() + 201 < 1000) {
    relative += std::u16string(200, u'f') + u"/";
    folderPath /= std::string(200, 'f');
  }
  std::filesystem::create_directories(folderPath);
  const std::size_t nameUnits = 1023 - directoryUnits - relative.size();
  // A longer name could itself be over the usual 255 units for one path part, and the test would
  // then fail for a reason other than the total length.
  ASSERT_LT(nameUnits, 250u);
  const std::string fittingName(nameUnits, 't');
  ASSERT_TRUE(WritePng(folderPath / fittingName, 1, 1, kTexel));
  // The file with the longer name exists too, so the second load can fail only because of the
  // path's length.
  ASSERT_TRUE(WritePng(folderPath / (fittingName + "t"), 1, 1, kTexel));

  const std::u16string fitting = relative + std::u16string(nameUnits, u't');
  EXPECT_EQ(LoadNaming(fitting), S_OK);
  // With the closing NUL this makes 1024 units.
  EXPECT_EQ(TexturePath(model->subsets[0]).size(), 1023u);
  EXPECT_EQ(LoadNaming(fitting + u"t"), E_UNEXPECTED);
  ExpectEmpty(*model);
}

// A null or empty name means no texture: the call succeeds, stores the material and drops the old
// path and texture. The name is read as UTF-8, so the last case fails because the byte 0xC3 needs
// a continuation byte and a bracket is not one.
TEST(LoadSubsetTextureTest, KeepsTheMaterialAndClearsWhatWasThere) {
  ModelSubset subset;
  subset.texturePath[0] = u'x';
  subset.texture = std::make_unique<Texture>(1, 1, std::vector<std::uint8_t>(4, 0));
  Material material;
  material.Diffuse = ColorValue{0.1f, 0.2f, 0.3f, 0.4f};
  // The cast gives both elements one type; a braced list of nullptr and a string literal has no
  // common type to loop over.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(LoadSubsetTexture(subset, nullptr, u"/nowhere/", material, name), S_OK);
    EXPECT_EQ(subset.texturePath[0], u'\0');
    EXPECT_EQ(subset.texture, nullptr);
    EXPECT_EQ(subset.material.Diffuse.b, 0.3f);
  }
  // A texture that cannot be loaded leaves the path empty but the material in place.
  EXPECT_EQ(LoadSubsetTexture(subset, nullptr, u"/nowhere/", material, "skin.png"), E_UNEXPECTED);
  EXPECT_EQ(subset.texturePath[0], u'\0');
  EXPECT_EQ(subset.material.Diffuse.a, 0.4f);
  // Not UTF-8: it does not widen.
  EXPECT_EQ(LoadSubsetTexture(subset, nullptr, u"/nowhere/", material, "\xC3("), E_UNEXPECTED);
}

// A fresh model has no mesh, and neither has one whose load failed, so this call must return
// before it looks at vertex data.
TEST(ApplySkinWeightsTest, AModelWithoutAMeshHasNothingToDo) {
  auto model = std::make_unique<BoneModel>();
  EXPECT_EQ(ApplySkinWeights(*model), S_OK);
}
