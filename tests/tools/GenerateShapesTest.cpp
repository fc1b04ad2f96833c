// The building blocks of the bundled content: lofts, the skeleton's bind matrices, PNG writing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "render/Texture.h"
#include "tests/support/MatrixAssertions.h"
#include "tools/content/BodyKit.h"
#include "tools/content/Image.h"
#include "tools/content/Loft.h"
#include "tools/content/Skeleton.h"

using namespace content;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One convex solid with the measures that both convex-shape tests hold it to; each test builds its
// own mesh from the loft.
struct ShapeCase {
  const char* name;
  Loft loft;
  Vec3 centre;   // a point inside, from which every face of the convex shape looks away
  float volume;  // of the ideal shape
  // Allowed error as a share of the volume. Curved shapes get more room because flat faces between
  // points on a curve cut a little off the solid.
  float relativeTolerance;
};

// The box has half extents 1, 2 and 3, so it holds 2 * 4 * 6 = 48 whichever way its axis points.
// The ellipsoid's semi-axes 2, 3 and 4 give 4/3 * pi * 24, about 100.5. The cylinder starts at y
// 12 and runs 10 down, which puts its middle at y 7. The rounded box is measured as an elliptic
// cylinder with semi-axes 2 and 3 and length 8.
std::vector<ShapeCase> ConvexShapes() {
  const SkinBones skin = SkinBones::Of(Joint::Torso);
  const Vec3 c{1.0f, 2.0f, 3.0f};
  return {
      {"box upward", Box(c, 1.0f, 2.0f, 3.0f, Upward(), skin), c, 48.0f, 1e-4f},
      {"box downward", Box(c, 1.0f, 2.0f, 3.0f, Downward(), skin), c, 48.0f, 1e-4f},
      {"box toward the left", Box(c, 1.0f, 2.0f, 3.0f, Sideways(1.0f), skin), c, 48.0f, 1e-4f},
      {"box toward the right", Box(c, 1.0f, 2.0f, 3.0f, Sideways(-1.0f), skin), c, 48.0f, 1e-4f},
      {"box forward", Box(c, 1.0f, 2.0f, 3.0f, Forward(), skin), c, 48.0f, 1e-4f},
      {"ellipsoid", Ellipsoid(c, 2.0f, 3.0f, 4.0f, Upward(), skin, 64, 48), c,
       4.0f / 3.0f * kPi * 24.0f, 0.01f},
      {"ellipsoid toward the right", Ellipsoid(c, 2.0f, 3.0f, 4.0f, Sideways(-1.0f), skin, 64, 48),
       c, 4.0f / 3.0f * kPi * 24.0f, 0.01f},
      {"cylinder downward",
       Cylinder({1.0f, 12.0f, 3.0f}, Downward(), 10.0f, 2.0f, 2.0f, skin, 96),
       {1.0f, 7.0f, 3.0f},
       kPi * 4.0f * 10.0f,
       0.01f},
      {"rounded box", RoundedBox(c, 2.0f, 3.0f, 4.0f, Upward(), skin, 2.0f, 0.1f, 128), c,
       kPi * 2.0f * 3.0f * 8.0f, 0.02f},
  };
}

// A triangle holds indices into the mesh's positions, not points; corner must be 0, 1 or 2.
Vec3 Corner(const LoftMesh& mesh, const std::array<int, 3>& triangle, int corner) {
  return mesh.positions[static_cast<std::size_t>(triangle[static_cast<std::size_t>(corner)])];
}

}  // namespace

TEST(GenerateShapesTest, ClosedShapesEncloseTheirVolume) {
  for (const ShapeCase& shape : ConvexShapes()) {
    SCOPED_TRACE(shape.name);
    const LoftMesh mesh = BuildLoft(shape.loft);
    // The expected volume is positive, so a mesh wound inside out fails too: reversing every face
    // flips the sign, and a box would come out near -48.
    EXPECT_NEAR(SignedVolume(mesh.positions, mesh.triangles), shape.volume,
                shape.volume * shape.relativeTolerance);
  }
}

// Every face of a convex shape looks away from a point inside it; those that face the camera
// (which looks along +z with +x right and +y up) run clockwise on screen, so culling the
// counter-clockwise ones keeps them.
TEST(GenerateShapesTest, FacesLookOutwardAndRunClockwiseTowardTheCamera) {
  for (const ShapeCase& shape : ConvexShapes()) {
    SCOPED_TRACE(shape.name);
    const LoftMesh mesh = BuildLoft(shape.loft);
    // An empty mesh would pass through the loop below without one face being looked at.
    ASSERT_FALSE(mesh.triangles.empty());
    int facingCamera = 0;
    for (const auto& triangle : mesh.triangles) {
      const Vec3 a = Corner(mesh, triangle, 0);
      const Vec3 b = Corner(mesh, triangle, 1);
      const Vec3 c = Corner(mesh, triangle, 2);
      const Vec3 outward = (a + b + c) * (1.0f / 3.0f) - shape.centre;
      // The comparison is strict, so a triangle without area fails as well: its cross product is
      // zero. A loft must therefore not emit collapsed triangles where a ring shrinks to a point.
      ASSERT_GT((b - a).cross(c - a).dot(outward), 0.0f);
      // Twice the signed area of the triangle seen along z, negative when it runs clockwise. For
      // (0,0), (0,1), (1,0) it is 0 * 0 - 1 * 1 = -1.
      const float screenArea = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
      // Takes faces whose centre lies within 60 degrees of -z as seen from the inner point. A
      // box's side face can meet that near its front edge and still be seen edge-on; its area is
      // then about zero and has no usable sign, so it is passed over.
      if (outward.normalized().z() < -0.5f && std::fabs(screenArea) > 1e-6f) {
        EXPECT_LT(screenArea, 0.0f);
        ++facingCamera;
      }
    }
    // Guards against the condition above filtering out every face, which would leave the winding
    // unchecked.
    EXPECT_GT(facingCamera, 0);
  }
}

// Textures are painted from EvaluateLoft, so it must find each vertex where the mesh put it.
TEST(GenerateShapesTest, EvaluatingAVertexCoordinateFindsTheVertex) {
  const SkinBones skin = SkinBones::Of(Joint::Torso);
  std::vector<Station> stations;
  AppendDome(stations, 0.0f, 2.0f, 3.0f, 4.0f, skin, 4, 0.5f);
  stations.push_back({5.0f, 3.5f, 4.5f, skin, 0.2f, 0.1f});
  stations.push_back({9.0f, 2.0f, 2.5f, skin, -0.3f, 0.0f});
  AppendDome(stations, 11.0f, -2.0f, 2.0f, 2.5f, skin, 3, -0.3f);
  Loft profile = ProfileLoft({0.0f, 10.0f, 0.0f}, Sideways(-1.0f), stations, 24);
  profile.waves = 5;
  const struct {
    const char* name;
    Loft loft;
  } cases[] = {
      {"ellipsoid", Ellipsoid({0.0f, 5.0f, 0.0f}, 2.0f, 3.0f, 4.0f, Upward(), skin, 16, 9)},
      {"profile with shifts and ripples", profile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoftMesh mesh = BuildLoft(c.loft);
    // Checks inner rings only, leaving out the first and the last; a loft with fewer than three
    // rings would check nothing.
    for (int ring = 1; ring + 1 < mesh.ringCount; ++ring) {
      for (int column = 0; column < mesh.columns; ++column) {
        // us, vs and positions run in parallel, so one vertex index serves all three.
        const std::size_t vertex = static_cast<std::size_t>(mesh.VertexAt(ring, column));
        const SurfacePoint point = EvaluateLoft(mesh, mesh.us[vertex], mesh.vs[vertex]);
        EXPECT_NEAR(point.position.x(), mesh.positions[vertex].x(), 1e-3f);
        EXPECT_NEAR(point.position.y(), mesh.positions[vertex].y(), 1e-3f);
        EXPECT_NEAR(point.position.z(), mesh.positions[vertex].z(), 1e-3f);
      }
    }
  }
}

// Bone space is model space reflected in x: the bone's origin is the joint and its +x is -x.
TEST(GenerateShapesTest, BindWorldReflectsAboutTheJoint) {
  const Vec3 joint{4.0f, 80.0f, -2.0f};
  // Points are row vectors here, so the translation sits in row 3. The bone-space point (1, 0, 0)
  // lands at x = 4 - 1 = 3, with y 80 and z -2 as at the joint.
  Matrix4 expected = Matrix4::Identity();
  expected.m[0][0] = -1.0f;
  expected.m[3][0] = joint.x();
  expected.m[3][1] = joint.y();
  expected.m[3][2] = joint.z();
  EXPECT_MATRIX_NEAR(BindWorldOf(joint), expected, kFloatRounding);
}

// Off-centre joints everywhere, the root included, so a sign slip in x shows.
TEST(GenerateShapesTest, BonesChainTheirBindMatrices) {
  JointLayout layout;
  for (int slot = 0; slot < kJointCount; ++slot) {
    const float f = static_cast<float>(slot);
    // Each slot gets its own position, slot 0 at (3, 40, 1) and slot 2 at (8, 42, 0), so a bone
    // chained to the wrong parent does not cancel out.
    layout.Set(JointInSlot(slot), {3.0f + 2.5f * f, 40.0f + f, 1.0f - 0.5f * f});
  }
  ModelFileContent content;
  FillBones(layout, content.bones);
  // Runs past the joints to the end of the bone table, since the slots left over must be marked as
  // not present.
  for (int slot = 0; slot < kMaxBones; ++slot) {
    SCOPED_TRACE(slot);
    const ModelFileBone& bone = content.bones[static_cast<std::size_t>(slot)];
    ASSERT_EQ(bone.present, slot < kJointCount);
    if (!bone.present) continue;
    const Joint joint = JointInSlot(slot);
    EXPECT_EQ(bone.index, slot);
    EXPECT_EQ(bone.name, std::u16string(WideBoneName(joint)));
    // The root has no parent to be relative to, so its local matrix carries the reflection itself.
    if (slot == 0) {
      EXPECT_MATRIX_NEAR(bone.bindLocal, bone.bindWorld, kFloatRounding);
      continue;
    }
    const ModelFileBone& parent =
        content.bones[static_cast<std::size_t>(SlotOf(ParentJoint(joint)))];
    // The child's local matrix comes first in the product. Parent and child are both reflected, so
    // the local x offset is parent minus child: with joints at x 3 and 5.5 it is -2.5, and the
    // parent's reflection turns that into 3 + 2.5 = 5.5.
    EXPECT_MATRIX_NEAR(Multiply(bone.bindLocal, parent.bindWorld), bone.bindWorld, kFloatRounding);
    // Counts over the child lists of the whole table, so a bone that is listed twice fails just
    // like one that is listed nowhere.
    int listed = 0;
    for (const ModelFileBone& other : content.bones) {
      for (std::int32_t child : other.children) listed += child == slot;
    }
    EXPECT_EQ(listed, 1);
  }
}

TEST(GenerateShapesTest, PngKeepsColoursAndAlpha) {
  Image image(3, 2);
  image.Set(0, 0, {1.0f, 0.0f, 0.0f});
  image.Set(1, 0, {0.0f, 1.0f, 0.0f}, 0.5f);
  // Blue under zero alpha has to survive; multiplying colours by alpha on the way would turn it
  // black.
  image.Set(2, 0, {0.0f, 0.0f, 1.0f}, 0.0f);
  image.Set(0, 1, {0.2f, 0.4f, 0.6f});
  const std::string path = ::testing::TempDir() + "generate-shapes.png";
  std::string error;
  ASSERT_TRUE(WritePng(image, path, error)) << error;
  std::unique_ptr<Texture> texture;
  ASSERT_EQ(CreateTextureFromFile(nullptr, ToUtf16(path), texture), S_OK);
  // The sides differ, so swapped width and height would show.
  ASSERT_EQ(texture->Width(), 3);
  ASSERT_EQ(texture->Height(), 2);
  // Compares exactly, with no tolerance, and takes in the two pixels that were never set.
  EXPECT_EQ(texture->Pixels(), image.Pixels());
}

TEST(GenerateShapesTest, PngIntoAMissingFolderFailsWithTheFileNamed) {
  const std::string path = ::testing::TempDir() + "no-such-folder/stage.png";
  std::string error;
  EXPECT_FALSE(WritePng(Image(2, 2), path, error));
  EXPECT_NE(error.find(path), std::string::npos);
}
