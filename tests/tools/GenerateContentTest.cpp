// The bundled content as the program meets it: the configuration, the background and the three
// sample models read back through the loader, and the characters' parts as they were built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/BoneModel.h"
#include "model/BonePose.h"
#include "model/ModelLoader.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "render/Texture.h"
#include "tests/support/MatrixAssertions.h"
#include "tools/content/Characters.h"
#include "tools/content/ContentPackage.h"
#include "tools/content/Skeleton.h"
#include "tools/content/StageBackdrop.h"

using namespace content;

namespace {

struct GeneratedFolder {
  std::string path;
  bool written = false;
  std::string error;
};

// The folder CTest has the model tool generate once for all these tests, named by
// SORVELIN_GENERATED_CONTENT; run by hand, the tests write their own (a few seconds).
const GeneratedFolder& Generated() {
  static const GeneratedFolder folder = [] {
    GeneratedFolder generated;
    const char* prepared = std::getenv("SORVELIN_GENERATED_CONTENT");
    if (prepared != nullptr && *prepared != '\0') {
      generated.path = prepared;
      generated.written =
          std::filesystem::is_regular_file(generated.path + "/" + kConfigurationFileName);
      if (!generated.written) generated.error = "nothing generated in " + generated.path;
      return generated;
    }
    generated.path = ::testing::TempDir() + "generated-content";
    std::filesystem::remove_all(generated.path);
    generated.written = WriteContentPackage(generated.path, generated.error);
    return generated;
  }();
  return folder;
}

std::string ConfigurationValue(const char* section, const char* key) {
  TextBuffer value;
  const std::string ini = Generated().path + "/" + kConfigurationFileName;
  if (Failed(ReadProfileString(ToUtf16(section), ToUtf16(key), ToUtf16(ini), value))) return "";
  return ToUtf8(View(value));
}

struct LoadedModel {
  HRESULT status = E_UNEXPECTED;
  std::unique_ptr<BoneModel> model = std::make_unique<BoneModel>();
};

// The model the configuration names under key, loaded as start-up loads it.
BoneModel* Loaded(const std::string& key) {
  static std::map<std::string, LoadedModel> loaded;
  auto [entry, inserted] = loaded.try_emplace(key);
  if (inserted && Generated().written) {
    const std::string path =
        Generated().path + "/" + ConfigurationValue("VELKOSTRANDI_FILE_NAME", key.c_str());
    entry->second.status = LoadBoneModel(nullptr, ToUtf16(path), *entry->second.model);
  }
  return entry->second.status == S_OK ? entry->second.model.get() : nullptr;
}

const char* const kModelKeys[] = {"CENTER", "LEFT", "RIGHT"};

Vec3 PositionOf(const ManagedMesh& mesh, std::uint32_t vertex) {
  Vec3 p;
  std::memcpy(p.data(), mesh.VertexData() + static_cast<std::size_t>(vertex) * mesh.GetStride(), 12);
  return p;
}

struct Blend {
  std::uint8_t indices[4];
  float weights[3];
};

Blend BlendOf(const ManagedMesh& mesh, std::uint32_t vertex) {
  const std::uint8_t* bytes =
      mesh.VertexData() + static_cast<std::size_t>(vertex) * mesh.GetStride();
  Blend blend;
  std::memcpy(blend.weights, bytes + 12, 12);
  std::memcpy(blend.indices, bytes + 24, 4);
  return blend;
}

// Bones a vertex follows, from its blend: one bone with weight 1, or two with a half each.
std::vector<int> BonesOf(const Blend& blend) {
  if (blend.weights[0] == 1.0f) return {blend.indices[0]};
  if (blend.weights[0] == 0.5f && blend.weights[1] == 0.5f) {
    return {blend.indices[0], blend.indices[1]};
  }
  return {};
}

// A joint's model-space position: where the bone's origin lands in the bind pose.
Vec3 JointOf(const BoneModel& model, Joint joint) {
  const Matrix4& m = model.bones[SlotOf(joint)].bindWorld;
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

struct Bounds {
  Vec3 low{1e9f, 1e9f, 1e9f};
  Vec3 high{-1e9f, -1e9f, -1e9f};
};

Bounds BoundsOf(const ManagedMesh& mesh) {
  Bounds bounds;
  for (std::uint32_t v = 0; v < mesh.GetNumVertices(); ++v) {
    const Vec3 p = PositionOf(mesh, v);
    bounds.low = {std::min(bounds.low.x(), p.x()), std::min(bounds.low.y(), p.y()),
                  std::min(bounds.low.z(), p.z())};
    bounds.high = {std::max(bounds.high.x(), p.x()), std::max(bounds.high.y(), p.y()),
                   std::max(bounds.high.z(), p.z())};
  }
  return bounds;
}

const Character& Built(int which) {
  static const Character characters[3] = {BuildDancer(), BuildRobot(), BuildChunky()};
  return characters[which];
}

}  // namespace

TEST(GenerateContentTest, ConfigurationNamesTheFilesWritten) {
  ASSERT_TRUE(Generated().written) << Generated().error;
  std::set<std::string> models;
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    const std::string value = ConfigurationValue("VELKOSTRANDI_FILE_NAME", key);
    ASSERT_FALSE(value.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(Generated().path + "/" + value));
    models.insert(value);
  }
  EXPECT_EQ(models.size(), 3u) << "three different models";
  const std::string back = ConfigurationValue("IMAGE_FILE_NAME", "BACK");
  ASSERT_FALSE(back.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(Generated().path + "/" + back));
}

TEST(GenerateContentTest, ConfigurationTextIsTheIniLayout) {
  EXPECT_EQ(ConfigurationText("a.vks", "b.vks", "c.vks", "back.png"),
            "[VELKOSTRANDI_FILE_NAME]\r\nCENTER=a.vks\r\nLEFT=b.vks\r\nRIGHT=c.vks\r\n"
            "[IMAGE_FILE_NAME]\r\nBACK=back.png\r\n");
}

TEST(GenerateContentTest, WritingIntoAFileFails) {
  const std::string blocker = ::testing::TempDir() + "generate-blocker";
  { std::ofstream(blocker) << "not a folder"; }
  std::string error;
  EXPECT_FALSE(WriteContentPackage(blocker + "/Sorvelin", error));
  EXPECT_NE(error.find(blocker), std::string::npos) << error;
}

// The sprite blends by alpha, so any transparent texel would let the black clear show through.
TEST(GenerateContentTest, BackgroundIsAnOpaqueFullHdPicture) {
  ASSERT_TRUE(Generated().written) << Generated().error;
  const std::string path = Generated().path + "/" + ConfigurationValue("IMAGE_FILE_NAME", "BACK");
  std::unique_ptr<Texture> texture;
  ASSERT_EQ(CreateTextureFromFile(nullptr, ToUtf16(path), texture), S_OK);
  EXPECT_EQ(texture->Width(), 1920);
  EXPECT_EQ(texture->Height(), 1080);
  const auto& pixels = texture->Pixels();
  std::size_t transparent = 0;
  for (std::size_t i = 3; i < pixels.size(); i += 4) transparent += pixels[i] != 255;
  EXPECT_EQ(transparent, 0u);
}

TEST(GenerateContentTest, ModelsLoadWithEveryJointInItsSlot) {
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    JointBoneMap map;
    EXPECT_EQ(BuildJointBoneMap(map, *model), S_OK);
    for (int slot = 0; slot < kMaxBones; ++slot) {
      EXPECT_EQ(model->bones[slot].present, slot < kJointCount) << "slot " << slot;
    }
    for (int slot = 0; slot < kJointCount; ++slot) {
      const Bone* bone = FindBoneByName(*model, WideBoneName(JointInSlot(slot)));
      ASSERT_NE(bone, nullptr) << ToUtf8(WideBoneName(JointInSlot(slot)));
      EXPECT_EQ(bone->index, slot);
    }
    EXPECT_EQ(FindBoneByName(*model, u"XN_SKEL_TORSO"), &model->bones[0]) << "the root";
  }
}

TEST(GenerateContentTest, BonesHangAsTheSkeletonDoes) {
  const struct {
    const char16_t* child;
    const char16_t* parent;
  } links[] = {
      {u"XN_SKEL_NECK", u"XN_SKEL_TORSO"},
      {u"XN_SKEL_HEAD", u"XN_SKEL_NECK"},
      {u"XN_SKEL_LEFT_SHOULDER", u"XN_SKEL_TORSO"},
      {u"XN_SKEL_LEFT_ELBOW", u"XN_SKEL_LEFT_SHOULDER"},
      {u"XN_SKEL_LEFT_HAND", u"XN_SKEL_LEFT_ELBOW"},
      {u"XN_SKEL_RIGHT_SHOULDER", u"XN_SKEL_TORSO"},
      {u"XN_SKEL_RIGHT_ELBOW", u"XN_SKEL_RIGHT_SHOULDER"},
      {u"XN_SKEL_RIGHT_HAND", u"XN_SKEL_RIGHT_ELBOW"},
      {u"XN_SKEL_LEFT_HIP", u"XN_SKEL_TORSO"},
      {u"XN_SKEL_LEFT_KNEE", u"XN_SKEL_LEFT_HIP"},
      {u"XN_SKEL_LEFT_FOOT", u"XN_SKEL_LEFT_KNEE"},
      {u"XN_SKEL_RIGHT_HIP", u"XN_SKEL_TORSO"},
      {u"XN_SKEL_RIGHT_KNEE", u"XN_SKEL_RIGHT_HIP"},
      {u"XN_SKEL_RIGHT_FOOT", u"XN_SKEL_RIGHT_KNEE"},
  };
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    for (const auto& link : links) {
      SCOPED_TRACE(ToUtf8(link.child));
      const Bone* child = FindBoneByName(*model, link.child);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(FindParentBone(*child), FindBoneByName(*model, link.parent));
      int listed = 0;
      for (const Bone& bone : model->bones) {
        for (std::int32_t entry : bone.children) listed += entry == child->index;
      }
      EXPECT_EQ(listed, 1);
    }
  }
}

// Bind matrices chain as the posing expects, bones start unturned (a reflection in x and no
// rotation), and so the bind pose draws every vertex where the file put it.
TEST(GenerateContentTest, BindPoseIsConsistentAndUnturned) {
  Matrix4 reflection = Matrix4::Scaling(-1.0f, 1.0f, 1.0f);
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    for (int slot = 0; slot < kJointCount; ++slot) {
      SCOPED_TRACE(slot);
      const Bone& bone = model->bones[slot];
      Matrix4 orientation = bone.bindWorld;
      orientation.m[3][0] = orientation.m[3][1] = orientation.m[3][2] = 0.0f;
      EXPECT_MATRIX_NEAR(orientation, reflection, kFloatRounding);
      const Bone* parent = FindParentBone(bone);
      const Matrix4 expected =
          parent == nullptr ? bone.bindLocal : Multiply(bone.bindLocal, parent->bindWorld);
      EXPECT_MATRIX_NEAR(bone.bindWorld, expected, kFloatRounding);
    }
    const Matrix4 world = Matrix4::Identity();
    UpdateBoneTransforms(model->bones[0], &world);
    for (int slot = 0; slot < kJointCount; ++slot) {
      EXPECT_MATRIX_NEAR(model->bones[slot].skinMatrix, world, kPoseTolerance) << "slot " << slot;
    }
  }
}

TEST(GenerateContentTest, EachModelHasItsVertexFormatAndSubsets) {
  const struct {
    const char* key;
    std::uint32_t vertexFormat;
    int minTextured;
    int minFlat;
  } cases[] = {
      {"CENTER", 0x111C, 1, 0},  // normals and texture coordinates, textured
      {"LEFT", 0x101C, 0, 3},    // normals only: several flat colours
      {"RIGHT", 0x110C, 1, 1},   // texture coordinates: a textured and a flat subset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    BoneModel* model = Loaded(c.key);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->vertexFormat, c.vertexFormat);
    int textured = 0;
    int flat = 0;
    std::vector<int> faces(static_cast<std::size_t>(model->subsetCount), 0);
    for (std::uint32_t f = 0; f < model->mesh->GetNumFaces(); ++f) {
      const std::uint32_t subset = model->mesh->AttributeData()[f];
      ASSERT_LT(subset, static_cast<std::uint32_t>(model->subsetCount));
      ++faces[subset];
    }
    for (int i = 0; i < model->subsetCount; ++i) {
      const ModelSubset& subset = model->subsets[i];
      (subset.texture ? textured : flat) += 1;
      EXPECT_GT(faces[static_cast<std::size_t>(i)], 0) << "subset " << i << " draws nothing";
      EXPECT_GT(subset.material.Diffuse.a, 1.0f / 255.0f) << "subset " << i << " is invisible";
    }
    EXPECT_GE(textured, c.minTextured);
    EXPECT_GE(flat, c.minFlat);
    if (c.minTextured == 0) {
      EXPECT_EQ(textured, 0);
    }
  }
}

TEST(GenerateContentTest, ModelsAreAboutAHundredTallAndMissTheirNeighbours) {
  float torsoHeight = 0.0f;
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    const Bounds bounds = BoundsOf(*model->mesh);
    EXPECT_NEAR(bounds.low.y(), 0.0f, 0.5f) << "feet on the floor";
    EXPECT_NEAR(bounds.high.y() - bounds.low.y(), 100.0f, 3.0f);
    // Copies stand 100 apart: a T-pose wider than 95 would all but touch the next one.
    EXPECT_LT(bounds.high.x() - bounds.low.x(), 95.0f);
    const Vec3 torso = JointOf(*model, Joint::Torso);
    EXPECT_EQ(model->anchor.x, torso.x());
    EXPECT_EQ(model->anchor.y, torso.y());
    EXPECT_EQ(model->anchor.z, torso.z());
    // All anchors land on one row, so only one torso height puts every pair of feet on the floor.
    if (torsoHeight == 0.0f) torsoHeight = torso.y();
    EXPECT_EQ(torso.y(), torsoHeight);
    // The character's own left is at +x.
    EXPECT_GT(JointOf(*model, Joint::LeftShoulder).x(), 0.0f);
    EXPECT_LT(JointOf(*model, Joint::RightShoulder).x(), 0.0f);
    EXPECT_GT(JointOf(*model, Joint::LeftHip).x(), 0.0f);
  }
}

// The torso anchor lands 3 x its tracked height (in cm) above the picture's middle; for a user
// whose torso is 15 to 25 cm above the sensor the feet must land on the stage's floor.
TEST(GenerateContentTest, FeetStandOnTheStageFloor) {
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    const float lowest = BoundsOf(*model->mesh).low.y();
    for (float torsoAboveSensor : {15.0f, 25.0f}) {
      const float feetRow = static_cast<float>(kBackgroundHeight) / 2.0f -
                            3.0f * (torsoAboveSensor + lowest - model->anchor.y);
      EXPECT_GT(feetRow, static_cast<float>(kStageFloorTopRow) + 20.0f) << torsoAboveSensor;
      EXPECT_LT(feetRow, static_cast<float>(kBackgroundHeight) - 200.0f) << torsoAboveSensor;
    }
  }
}

TEST(GenerateContentTest, SkinPointsBlendABoneWithItsParent) {
  const struct {
    const char* key;
    bool softBends;
  } cases[] = {{"CENTER", true}, {"LEFT", false}, {"RIGHT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    BoneModel* model = Loaded(c.key);
    ASSERT_NE(model, nullptr);
    int blended = 0;
    for (std::uint32_t v = 0; v < model->mesh->GetNumVertices(); ++v) {
      const std::vector<int> bones = BonesOf(BlendOf(*model->mesh, v));
      ASSERT_FALSE(bones.empty()) << "vertex " << v << " has neither one bone nor two halves";
      for (int bone : bones) ASSERT_LT(bone, kJointCount);
      if (bones.size() == 2) {
        const Joint first = JointInSlot(bones[0]);
        const Joint second = JointInSlot(bones[1]);
        EXPECT_TRUE(ParentJoint(second) == first || ParentJoint(first) == second)
            << "vertex " << v << " blends bones " << bones[0] << " and " << bones[1];
        ++blended;
      }
    }
    EXPECT_EQ(blended > 0, c.softBends);
  }
}

// Upper arm to the shoulder, forearm to the elbow, thigh to the hip and so on: a vertex that
// follows one limb bone lies along the segment that starts at that bone's joint.
TEST(GenerateContentTest, LimbVerticesFollowTheBoneWhereTheirSegmentStarts) {
  const struct {
    Joint bone;
    Joint towards;  // the segment runs from bone's joint toward this one
    bool beyond;    // the segment continues past `towards` (hands and feet end the limb)
    float before;
    float after;
    float across;
  } segments[] = {
      {Joint::LeftShoulder, Joint::LeftElbow, false, 6.0f, 3.0f, 7.0f},
      {Joint::LeftElbow, Joint::LeftHand, false, 4.0f, 3.0f, 6.0f},
      {Joint::LeftHand, Joint::LeftElbow, true, 3.0f, 10.0f, 6.0f},
      {Joint::LeftHip, Joint::LeftKnee, false, 7.0f, 3.0f, 8.0f},
      {Joint::LeftKnee, Joint::LeftFoot, false, 5.0f, 3.0f, 7.0f},
      {Joint::LeftFoot, Joint::LeftKnee, true, 4.0f, 8.0f, 13.0f},
  };
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    for (const auto& segment : segments) {
      for (Joint bone : {segment.bone, RightTwinOf(segment.bone)}) {
        SCOPED_TRACE(ToUtf8(WideBoneName(bone)));
        const Joint towards = bone == segment.bone ? segment.towards : RightTwinOf(segment.towards);
        const Vec3 start = JointOf(*model, bone);
        const Vec3 other = JointOf(*model, towards);
        const Vec3 direction = Vec3(segment.beyond ? start - other : other - start).normalized();
        const float length = segment.beyond ? 0.0f : (other - start).norm();
        int count = 0;
        for (std::uint32_t v = 0; v < model->mesh->GetNumVertices(); ++v) {
          const std::vector<int> bones = BonesOf(BlendOf(*model->mesh, v));
          if (bones.size() != 1 || bones[0] != SlotOf(bone)) continue;
          ++count;
          const Vec3 offset = PositionOf(*model->mesh, v) - start;
          const float along = offset.dot(direction);
          ASSERT_GE(along, -segment.before) << "vertex " << v;
          ASSERT_LE(along, length + segment.after) << "vertex " << v;
          ASSERT_LE((offset - direction * along).norm(), segment.across) << "vertex " << v;
        }
        EXPECT_GT(count, 0);
      }
    }
  }
}

namespace {

struct RayView {
  const char* name;
  Vec3 along;  // the way the rays travel
  Vec3 right;
  Vec3 up;
};

// For a grid of parallel rays, counts the rays whose first surface faces away from them. Within
// a hair of the nearest hit any facing surface counts, so silhouette edges pass.
struct RayReport {
  int rays = 0;
  int hits = 0;
  int wrong = 0;
  Vec3 firstWrong;
};

RayReport CastRays(const ManagedMesh& mesh, const RayView& view) {
  struct Projected {
    float x[3];
    float y[3];
    float depth[3];
    bool facing;
  };
  std::vector<Projected> triangles;
  const std::uint16_t* indices = mesh.IndexData();
  for (std::uint32_t f = 0; f < mesh.GetNumFaces(); ++f) {
    Vec3 corner[3];
    Projected t{};
    for (int k = 0; k < 3; ++k) {
      corner[k] = PositionOf(mesh, indices[f * 3 + static_cast<std::uint32_t>(k)]);
      t.x[k] = corner[k].dot(view.right);
      t.y[k] = corner[k].dot(view.up);
      t.depth[k] = corner[k].dot(view.along);
    }
    t.facing = (corner[1] - corner[0]).cross(corner[2] - corner[0]).dot(view.along) < 0.0f;
    triangles.push_back(t);
  }
  // Buckets of triangles by the cells their projections touch.
  constexpr float kCell = 2.0f;
  std::map<std::pair<int, int>, std::vector<std::size_t>> cells;
  float lowX = 1e9f, lowY = 1e9f, highX = -1e9f, highY = -1e9f;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const Projected& t = triangles[i];
    const float x0 = std::min({t.x[0], t.x[1], t.x[2]}), x1 = std::max({t.x[0], t.x[1], t.x[2]});
    const float y0 = std::min({t.y[0], t.y[1], t.y[2]}), y1 = std::max({t.y[0], t.y[1], t.y[2]});
    lowX = std::min(lowX, x0), highX = std::max(highX, x1);
    lowY = std::min(lowY, y0), highY = std::max(highY, y1);
    for (int cx = static_cast<int>(std::floor(x0 / kCell));
         cx <= static_cast<int>(std::floor(x1 / kCell)); ++cx) {
      for (int cy = static_cast<int>(std::floor(y0 / kCell));
           cy <= static_cast<int>(std::floor(y1 / kCell)); ++cy) {
        cells[{cx, cy}].push_back(i);
      }
    }
  }
  RayReport report;
  constexpr float kStep = 0.37f;
  for (float y = lowY + 0.11f; y < highY; y += kStep) {
    for (float x = lowX + 0.13f; x < highX; x += kStep) {
      ++report.rays;
      const auto cell = cells.find(
          {static_cast<int>(std::floor(x / kCell)), static_cast<int>(std::floor(y / kCell))});
      if (cell == cells.end()) continue;
      std::vector<std::pair<float, bool>> hits;
      for (std::size_t i : cell->second) {
        const Projected& t = triangles[i];
        const float area =
            (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
        if (std::fabs(area) < 1e-9f) continue;  // edge-on from here
        const float w1 =
            ((x - t.x[0]) * (t.y[2] - t.y[0]) - (y - t.y[0]) * (t.x[2] - t.x[0])) / area;
        const float w2 =
            ((t.x[1] - t.x[0]) * (y - t.y[0]) - (t.y[1] - t.y[0]) * (x - t.x[0])) / area;
        const float w0 = 1.0f - w1 - w2;
        if (w0 < -1e-5f || w1 < -1e-5f || w2 < -1e-5f) continue;
        hits.emplace_back(w0 * t.depth[0] + w1 * t.depth[1] + w2 * t.depth[2], t.facing);
      }
      if (hits.empty()) continue;
      ++report.hits;
      const float nearest = std::min_element(hits.begin(), hits.end())->first;
      const bool faces = std::any_of(hits.begin(), hits.end(), [nearest](const auto& hit) {
        return hit.second && hit.first <= nearest + 1e-3f;
      });
      if (!faces && report.wrong++ == 0) {
        report.firstWrong = view.right * x + view.up * y + view.along * nearest;
      }
    }
  }
  return report;
}

}  // namespace

// Culling drops triangles that run counter-clockwise on screen. If the first surface a ray from
// the camera meets did not face it, the dancer would show a hole there; the other views cover
// surfaces a turned pose brings round to the camera.
TEST(GenerateContentTest, FirstSurfaceEveryRayMeetsFacesIt) {
  const RayView views[] = {
      {"from the camera", {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"from behind", {0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"from the character's left", {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
      {"from the character's right", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
      {"from above", {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
  };
  for (const char* key : kModelKeys) {
    SCOPED_TRACE(key);
    BoneModel* model = Loaded(key);
    ASSERT_NE(model, nullptr);
    for (const RayView& view : views) {
      SCOPED_TRACE(view.name);
      const RayReport report = CastRays(*model->mesh, view);
      EXPECT_GT(report.hits, 1000);
      EXPECT_EQ(report.wrong, 0) << "first at (" << report.firstWrong.x() << ", "
                                 << report.firstWrong.y() << ", " << report.firstWrong.z() << ")";
    }
  }
}

namespace {

// Vertex numbers with the seam and pole copies welded, so a closed loft is closed as a mesh.
std::vector<int> Welded(const std::vector<Vec3>& positions) {
  std::map<std::tuple<long, long, long>, int> seen;
  std::vector<int> weld(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Vec3 p = positions[i];
    const auto key =
        std::make_tuple(std::lround(p.x() * 1e3f), std::lround(p.y() * 1e3f), std::lround(p.z() * 1e3f));
    weld[i] = seen.try_emplace(key, static_cast<int>(i)).first->second;
  }
  return weld;
}

}  // namespace

// Each part is a closed surface wound one way throughout: every edge is met once in each
// direction. Together with a positive volume that makes every face look outward.
TEST(GenerateCharactersTest, EveryPartIsClosedAndWoundOutward) {
  for (int which = 0; which < 3; ++which) {
    const Character& character = Built(which);
    SCOPED_TRACE(character.name);
    for (const CharacterPart& part : character.parts) {
      SCOPED_TRACE(part.name);
      const std::vector<int> weld = Welded(part.positions);
      std::map<std::pair<int, int>, int> edges;
      for (const auto& t : part.triangles) {
        for (int k = 0; k < 3; ++k) {
          const int a = weld[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
          const int b = weld[static_cast<std::size_t>(t[static_cast<std::size_t>((k + 1) % 3)])];
          if (a != b) ++edges[{a, b}];
        }
      }
      int unmatched = 0;
      for (const auto& [edge, count] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        unmatched += count != 1 || reverse == edges.end() || reverse->second != 1;
      }
      EXPECT_EQ(unmatched, 0);
      EXPECT_GT(SignedVolume(part.positions, part.triangles), 0.0f);
    }
  }
}

// The trunk bulges and narrows but surrounds its upright axis: every face looks away from the
// axis at its own height, and those toward the camera run clockwise on screen.
TEST(GenerateCharactersTest, TrunkFacesLookAwayFromItsAxis) {
  const struct {
    int which;
    const char* part;
  } trunks[] = {{0, "trunk"}, {1, "chest"}, {1, "pelvis"}, {2, "trunk"}};
  for (const auto& trunk : trunks) {
    const Character& character = Built(trunk.which);
    SCOPED_TRACE(character.name + " " + trunk.part);
    const auto part =
        std::find_if(character.parts.begin(), character.parts.end(),
                     [&trunk](const CharacterPart& p) { return p.name == trunk.part; });
    ASSERT_NE(part, character.parts.end());
    int towardCamera = 0;
    for (const auto& t : part->triangles) {
      const Vec3 a = part->positions[static_cast<std::size_t>(t[0])];
      const Vec3 b = part->positions[static_cast<std::size_t>(t[1])];
      const Vec3 c = part->positions[static_cast<std::size_t>(t[2])];
      const Vec3 centre = (a + b + c) * (1.0f / 3.0f);
      const Vec3 outward{centre.x(), 0.0f, centre.z()};
      const Vec3 normal = (b - a).cross(c - a);
      // Caps lie across the axis, flat ones facing straight up or down.
      if (outward.norm() < 0.5f || std::fabs(normal.normalized().y()) > 0.95f) continue;
      ASSERT_GT(normal.dot(outward), 0.0f)
          << "at (" << centre.x() << ", " << centre.y() << ", " << centre.z() << ")";
      const float screenArea = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
      if (outward.normalized().z() < -0.7f && std::fabs(screenArea) > 1e-4f) {
        EXPECT_LT(screenArea, 0.0f);
        ++towardCamera;
      }
    }
    EXPECT_GT(towardCamera, 20);
  }
}

// Textured parts each own a region of the atlas; overlapping regions would paint one part with
// another's pattern.
TEST(GenerateCharactersTest, TexturedPartsOwnSeparateAtlasRegions) {
  for (int which : {0, 2}) {
    const Character& character = Built(which);
    SCOPED_TRACE(character.name);
    const ModelFileContent& model = character.model;
    const std::size_t stride = model.vertexBytes.size() / model.vertexCount;
    const std::size_t uvOffset = model.vertexFormat == 0x111C ? 40 : 28;
    struct Box {
      float u0 = 2.0f, v0 = 2.0f, u1 = -1.0f, v1 = -1.0f;
    };
    std::vector<std::pair<std::string, Box>> boxes;
    for (const CharacterPart& part : character.parts) {
      if (!part.textured) continue;
      Box box;
      for (std::uint32_t v = part.firstVertex; v < part.firstVertex + part.vertexCount; ++v) {
        float uv[2];
        std::memcpy(uv, model.vertexBytes.data() + v * stride + uvOffset, 8);
        ASSERT_GT(uv[0], 0.0f);
        ASSERT_LT(uv[0], 1.0f);
        ASSERT_GT(uv[1], 0.0f);
        ASSERT_LT(uv[1], 1.0f);
        box = {std::min(box.u0, uv[0]), std::min(box.v0, uv[1]), std::max(box.u1, uv[0]),
               std::max(box.v1, uv[1])};
      }
      boxes.emplace_back(part.name, box);
    }
    ASSERT_GT(boxes.size(), 3u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& a = boxes[i].second;
        const Box& b = boxes[j].second;
        const bool apart = a.u1 < b.u0 || b.u1 < a.u0 || a.v1 < b.v0 || b.v1 < a.v0;
        EXPECT_TRUE(apart) << boxes[i].first << " and " << boxes[j].first;
      }
    }
  }
}
