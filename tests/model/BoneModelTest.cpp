/*
 * Exercises a model's fixed table of bone slots: its empty state, its reset, the search by name
 * and the map from joints to bones. Tests fill slots through AddBone and then compare the returned
 * pointers with addresses inside the same model, so a result must be the bone itself and not an
 * equal copy. A slot's present flag decides whether the search may return it, whatever name it
 * holds. The joint map relies on two parallel tables, one of map members and one of bone names,
 * paired by index.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "model/BoneModel.h"
#include "tests/support/MatrixAssertions.h"

namespace {

// Makes slot present with name; the model is on the heap because its tables are large.
void AddBone(BoneModel& model, int slot, const std::u16string& name) {
  Bone& bone = model.bones[slot];
  bone.present = true;
  // Clearing the whole field first removes the tail of a longer earlier name and leaves a NUL
  // after a shorter new one.
  std::fill(std::begin(bone.name), std::end(bone.name), u'\0');
  // The length is not checked here: a name may have at most kBoneNameUnits units, and one of
  // exactly that length leaves no NUL.
  std::copy(name.begin(), name.end(), bone.name);
}

}  // namespace

TEST(BoneModelTest, ConstructionGivesAnEmptyModelWithItsOwnTable) {
  auto model = std::make_unique<BoneModel>();
  EXPECT_EQ(model->vertexFormat, 0u);
  EXPECT_EQ(model->mesh, nullptr);
  EXPECT_EQ(model->subsetCount, 0);
  EXPECT_EQ(model->subsets, nullptr);
  EXPECT_EQ(model->skinPointCount, 0);
  EXPECT_EQ(model->skinPoints, nullptr);
  EXPECT_EQ(model->vertexSkinPoints, nullptr);
  for (int slot = 0; slot < kMaxBones; ++slot) {
    SCOPED_TRACE(slot);
    const Bone& bone = model->bones[slot];
    EXPECT_FALSE(bone.present);
    EXPECT_EQ(bone.index, slot);
    EXPECT_EQ(bone.tableSize, kMaxBones);
    // Compares addresses: the bone has to point at the array of the very model it lives in.
    EXPECT_EQ(bone.table, model->bones);
    // The mark for no child is -1 because 0 is a valid slot.
    for (std::int32_t child : bone.children) EXPECT_EQ(child, -1);
    for (char16_t unit : bone.name) EXPECT_EQ(unit, u'\0');
    EXPECT_EQ(bone.poseLocalRotation, Matrix4::Identity());
    EXPECT_EQ(bone.poseWorldRotation, Matrix4::Identity());
  }
}

TEST(BoneModelTest, ResetEmptiesTheModelButKeepsEachBonesPlace) {
  auto model = std::make_unique<BoneModel>();
  // The two bind matrices differ, so a reset that mixed them up would show.
  const Matrix4 bindWorld = Matrix4::Translation(1.0f, 2.0f, 3.0f);
  const Matrix4 bindLocal = Matrix4::Translation(0.0f, 2.0f, 0.0f);
  // Filling the table to its last slot catches a reset that stops early.
  for (int slot = 0; slot < kMaxBones; ++slot) {
    Bone& bone = model->bones[slot];
    AddBone(*model, slot, u"bone");
    // The remainder keeps the index in range: the last slot names slot 0 as its child.
    bone.children[0] = (slot + 1) % kMaxBones;
    bone.bindWorld = bindWorld;
    bone.bindLocal = bindLocal;
    // Scalings are used because the expected value after the reset is the identity, which an
    // untouched matrix must not match by chance.
    bone.poseLocalRotation = Matrix4::Scaling(2.0f, 2.0f, 2.0f);
    bone.poseWorldRotation = Matrix4::Scaling(3.0f, 3.0f, 3.0f);
  }
  model->vertexFormat = 0x100C;
  model->subsetCount = 2;
  model->subsets = std::make_unique<ModelSubset[]>(2);
  model->skinPointCount = 1;
  model->skinPoints = std::make_unique<SkinPoint[]>(1);
  model->vertexSkinPoints = std::make_unique<std::int32_t[]>(1);
  model->anchor = float3{1.0f, 2.0f, 3.0f};

  ResetBoneModel(*model);

  EXPECT_EQ(model->vertexFormat, 0u);
  EXPECT_EQ(model->subsetCount, 0);
  EXPECT_EQ(model->subsets, nullptr);
  EXPECT_EQ(model->skinPointCount, 0);
  EXPECT_EQ(model->skinPoints, nullptr);
  EXPECT_EQ(model->vertexSkinPoints, nullptr);
  EXPECT_EQ(model->anchor.x, 0.0f);
  EXPECT_EQ(model->anchor.y, 0.0f);
  EXPECT_EQ(model->anchor.z, 0.0f);
  for (int slot = 0; slot < kMaxBones; ++slot) {
    SCOPED_TRACE(slot);
    const Bone& bone = model->bones[slot];
    EXPECT_FALSE(bone.present);
    EXPECT_EQ(bone.index, slot);
    EXPECT_EQ(bone.table, model->bones);
    // The bind matrices outlive a reset, unlike the pose rotations below, so code that refills a
    // model cannot count on finding them cleared.
    EXPECT_EQ(bone.bindWorld, bindWorld);
    EXPECT_EQ(bone.bindLocal, bindLocal);
    EXPECT_EQ(bone.children[0], -1);
    EXPECT_EQ(bone.name[0], u'\0');
    EXPECT_EQ(bone.poseLocalRotation, Matrix4::Identity());
    EXPECT_EQ(bone.poseWorldRotation, Matrix4::Identity());
  }
  // The name was in every slot before the reset, so a single slot left present with its name would
  // be found here.
  EXPECT_EQ(FindBoneByName(*model, u"bone"), nullptr);
}

TEST(BoneModelTest, FindBoneByNameComparesWholeNamesExactly) {
  auto model = std::make_unique<BoneModel>();
  AddBone(*model, 0, u"XN_SKEL_TORSO");
  AddBone(*model, 1, u"Hip");
  AddBone(*model, 2, u"Hip");  // a duplicate: the lower slot wins
  AddBone(*model, 3, u"");
  AddBone(*model, 4, u"later empty");
  // Slot 5 is absent; a bone after the gap is still found by name.
  AddBone(*model, 6, u"after gap");
  AddBone(*model, 9, u"absent");
  // AddBone has set the flag, so it is taken back here; the name stays in the slot for the search
  // to pass over.
  model->bones[9].present = false;
  // A name that fills the field without a NUL is compared as all 32 units and read no further.
  const std::u16string full(kBoneNameUnits, u'x');
  AddBone(*model, 10, full);

  struct Case {
    const char* name;
    std::u16string query;
    int expectedSlot;  // -1 for none
  };
  // "Hip" sits in slots 1 and 2 and gives 1. The last two queries have one unit more and one unit
  // fewer than the full field. The longer one agrees in all the stored units, so the search must
  // also check that the query ends there; the shorter one ends while the field still goes on.
  const Case cases[] = {
      {"exact", u"XN_SKEL_TORSO", 0},
      {"other letter case", u"xn_skel_torso", -1},
      {"proper prefix", u"XN_SKEL_TORS", -1},
      {"proper extension", u"XN_SKEL_TORSO_", -1},
      {"duplicate names", u"Hip", 1},
      {"empty string finds the first empty name", u"", 3},
      {"present after an absent slot", u"after gap", 6},
      {"absent slot keeps its name but is not found", u"absent", -1},
      {"name without NUL", full, 10},
      {"longer than a name without NUL", full + u"x", -1},
      {"shorter than a name without NUL", full.substr(1), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bone* found = FindBoneByName(*model, c.query.c_str());
    EXPECT_EQ(found, c.expectedSlot < 0 ? nullptr : &model->bones[c.expectedSlot]);
  }
}

TEST(BoneModelTest, FindBoneByNameOnAnEmptyModelFindsNothing) {
  auto model = std::make_unique<BoneModel>();
  // The slots hold all-NUL names but are absent, so a search that compared names without looking
  // at the flag would return slot 0 for the first query.
  for (const char16_t* name : {u"", u"XN_SKEL_TORSO"}) {
    EXPECT_EQ(FindBoneByName(*model, name), nullptr);
  }
}

TEST(BoneModelTest, JointBoneMapEntriesAndNamesAgree) {
  JointBoneMap map;
  Bone bones[kJointBoneCount];
  // Writing through the table of member pointers and reading back by member name shows which
  // member each index stands for; two swapped entries would fail below.
  for (int entry = 0; entry < kJointBoneCount; ++entry) map.*kJointBoneMapEntries[entry] = &bones[entry];
  EXPECT_EQ(map.torso, &bones[0]);
  EXPECT_EQ(map.leftShoulder, &bones[1]);
  EXPECT_EQ(map.leftElbow, &bones[2]);
  EXPECT_EQ(map.rightShoulder, &bones[3]);
  EXPECT_EQ(map.rightElbow, &bones[4]);
  EXPECT_EQ(map.leftHip, &bones[5]);
  EXPECT_EQ(map.leftKnee, &bones[6]);
  EXPECT_EQ(map.rightHip, &bones[7]);
  EXPECT_EQ(map.rightKnee, &bones[8]);
  EXPECT_EQ(std::u16string(kJointBoneNames[0]), u"XN_SKEL_TORSO");
  EXPECT_EQ(std::u16string(kJointBoneNames[8]), u"XN_SKEL_RIGHT_KNEE");
}

TEST(BoneModelTest, BuildJointBoneMapFillsWhatItFinds) {
  struct Case {
    const char* name;
    // The remaining entries must still be filled when one is lacking. Without a torso, for
    // example, the result is E_UNEXPECTED, yet entries 1 to 8 point at slots 2 to 9.
    int skippedEntry;          // entry whose bone the model lacks, or -1
    bool duplicateTorso;       // a second torso in a higher slot
    bool lowerCaseTorsoFirst;  // slot 0 holds "xn_skel_torso"
    HRESULT expected;
  };
  const Case cases[] = {
      {"all nine", -1, false, false, S_OK},
      {"no right knee", 8, false, false, E_UNEXPECTED},
      {"no torso", 0, false, false, E_UNEXPECTED},
      {"two torsos", -1, true, false, S_OK},
      {"torso in other letter case", 0, false, true, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = std::make_unique<BoneModel>();
    const int firstSlot = 1;  // leaves slot 0 for the lower-case torso
    for (int entry = 0; entry < kJointBoneCount; ++entry) {
      if (entry != c.skippedEntry) AddBone(*model, firstSlot + entry, kJointBoneNames[entry]);
    }
    // Slot 20 lies above slots 1 to 9, which the nine joints use, so the torso in slot 1 has to
    // win.
    if (c.duplicateTorso) AddBone(*model, 20, kJointBoneNames[0]);
    // The search meets this slot first, and the case leaves out the properly spelled torso, so a
    // comparison that ignored letter case would wrongly succeed.
    if (c.lowerCaseTorsoFirst) AddBone(*model, 0, u"xn_skel_torso");

    JointBoneMap map;
    // In the cases without a torso the expected entry is null, which this leftover pointer would
    // spoil if the map were filled without being emptied.
    map.torso = &model->bones[31];  // stale entries are emptied first
    EXPECT_EQ(BuildJointBoneMap(map, *model), c.expected);
    for (int entry = 0; entry < kJointBoneCount; ++entry) {
      SCOPED_TRACE(entry);
      Bone* expected = entry == c.skippedEntry ? nullptr : &model->bones[firstSlot + entry];
      EXPECT_EQ(map.*kJointBoneMapEntries[entry], expected);
    }
  }
}
