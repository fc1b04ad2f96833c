/*
 * Builds the content of a model file from a placed character, its reduced skeleton and its
 * material plan. AssembleModel must choose the vertex format before the faces are filled, because
 * the winding test reads the normals bit from it. Vertices keep their source order, so triangle
 * corners and skin points go on using the source's vertex indices. Bones are numbered by their
 * slot in the reduced skeleton throughout.
 */
#include "tools/convert/ModelAssembly.h"

#include "platform/Text.h"
#include "tools/convert/SkinWeights.h"
#include "tools/convert/Winding.h"

namespace convert {

namespace {

constexpr std::uint32_t kFormatBare = 0x100C;
constexpr std::uint32_t kWithNormals = 0x010;
constexpr std::uint32_t kWithTexture = 0x100;
constexpr std::size_t kBoneNameCapacity = kBoneNameUnits - 1;  // the NUL needs a unit

float3 ToFloat3(const Vec3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

Vec3 BoneSpaceOrigin(const Vec3& joint) { return {-joint.x(), joint.y(), joint.z()}; }

// A kept bone that is no joint keeps its source name, cut to the field, and never takes a joint's
// name, which would make the lookup by name ambiguous.
std::u16string BoneNameOf(const KeptBone& bone, std::size_t slot) {
  if (bone.joint) return ToUtf16(JointBoneName(*bone.joint));
  std::u16string name;
  // Text that is not valid UTF-8, or is empty, is replaced by a name made from the slot, such as
  // "bone7".
  if (!WidenFromUtf8(bone.sourceName, name) || name.empty()) {
    name = ToUtf16("bone" + std::to_string(slot));
  }
  // Done before the cut, so that the underscore counts towards the field's length.
  if (JointFromBoneName(bone.sourceName)) name.insert(name.begin(), u'_');
  if (name.size() > kBoneNameCapacity) {
    name.resize(kBoneNameCapacity);
    if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();  // half a pair
  }
  return name;
}

void FillBones(const ReducedSkeleton& skeleton, const PlacedCharacter& character,
               ModelFileContent& content) {
  // How many children each slot has received so far, which is also the next free place in its
  // list.
  std::vector<int> childCount(skeleton.bones.size(), 0);
  for (std::size_t slot = 0; slot < skeleton.bones.size(); ++slot) {
    const KeptBone& kept = skeleton.bones[slot];
    ModelFileBone& bone = content.bones[slot];
    const Vec3 joint = character.nodePositions[static_cast<std::size_t>(kept.node)];
    bone.present = true;
    bone.index = static_cast<std::int32_t>(slot);
    bone.name = BoneNameOf(kept, slot);
    bone.head = ToFloat3(joint);
    bone.bindWorld = BindWorldAt(joint);
    // A root takes the full world matrix with its mirroring. The bones below get plain
    // translations, so the mirroring enters each chain only once.
    if (kept.parentSlot < 0) {
      bone.bindLocal = bone.bindWorld;
      continue;
    }
    const std::size_t parent = static_cast<std::size_t>(kept.parentSlot);
    const int parentNode = skeleton.bones[parent].node;
    bone.bindLocal =
        BindLocalAt(joint, character.nodePositions[static_cast<std::size_t>(parentNode)]);
    content.bones[parent].children[static_cast<std::size_t>(childCount[parent]++)] = bone.index;
  }
}

void FillVertices(const SourceScene& scene, const PlacedCharacter& character,
                  ModelFileContent& content) {
  for (std::size_t v = 0; v < scene.vertices.size(); ++v) {
    const SourceVertex& source = scene.vertices[v];
    ModelVertex vertex;
    vertex.position = ToFloat3(character.positions[v]);
    vertex.normal = ToFloat3(character.normals[v]);
    vertex.u = static_cast<float>(source.u);
    vertex.v = static_cast<float>(source.v);
    AppendVertex(content, vertex);
  }
}

void FillFaces(const SourceScene& scene, const PlacedCharacter& character,
               const MaterialPlan& materials, ModelFileContent& content, AssemblyReport& report) {
  const bool withNormals = (content.vertexFormat & kWithNormals) != 0;
  // Grouped by mesh because the winding is judged for a mesh as a whole; faces therefore come out
  // mesh by mesh.
  std::vector<std::vector<Triangle>> trianglesOfMesh(scene.meshes.size());
  for (const SourceTriangle& t : scene.triangles) {
    trianglesOfMesh[static_cast<std::size_t>(t.mesh)].push_back(
        {t.corners[0], t.corners[1], t.corners[2]});
  }
  for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
    const std::vector<Triangle>& triangles = trianglesOfMesh[m];
    // Skipped before the subset lookup, as the material of an empty mesh may be unused and have
    // subset -1. A mesh with triangles needs a used material, or the cast below would turn -1 into
    // a huge number.
    if (triangles.empty()) continue;
    // When the file carries no normals, an empty span is passed, even if some of the meshes had
    // them.
    const bool flip =
        NeedsFlip(character.positions,
                  withNormals ? std::span<const Vec3>(character.normals) : std::span<const Vec3>(),
                  triangles);
    if (flip) ++report.flippedMeshes;
    const int subset =
        materials.subsetOfMaterial[static_cast<std::size_t>(scene.meshes[m].material)];
    for (const Triangle& t : triangles) {
      // Swapping the last two corners reverses the winding and keeps the first: 4, 5, 6 becomes 4,
      // 6, 5.
      const Triangle wound = flip ? Triangle{t[0], t[2], t[1]} : t;
      // The cast keeps 16 bits, so vertex 65536 would come out as 0; the scene must fit that range
      // before it gets here.
      for (std::uint32_t corner : wound)
        content.indices.push_back(static_cast<std::uint16_t>(corner));
      content.faceSubsets.push_back(static_cast<std::uint32_t>(subset));
    }
  }
}

// A vertex weighted to nothing follows the bone its mesh's node was merged into.
void FillSkin(const SourceScene& scene, const PlacedCharacter& character,
              const ReducedSkeleton& skeleton, ModelFileContent& content, AssemblyReport& report) {
  SkinPointTable table;
  std::vector<SlotWeight> weights;
  std::vector<int> meshOfVertex(scene.vertices.size(), 0);
  for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
    const SourceMesh& mesh = scene.meshes[m];
    for (std::size_t v = 0; v < mesh.vertexCount; ++v)
      meshOfVertex[mesh.firstVertex + v] = static_cast<int>(m);
  }
  for (std::size_t v = 0; v < scene.vertices.size(); ++v) {
    weights.clear();
    // Weights move from source nodes to kept slots. Nodes merged into one bone give the same slot
    // more than once.
    for (const Influence& influence : scene.vertices[v].influences) {
      weights.push_back(
          {skeleton.nodeSlot[static_cast<std::size_t>(influence.node)], influence.weight});
    }
    if (weights.empty()) {
      const int node = scene.meshes[static_cast<std::size_t>(meshOfVertex[v])].node;
      weights.push_back({skeleton.nodeSlot[static_cast<std::size_t>(node)], 1.0});
    }
    // Called once for each vertex, in order, since vertexPoint is read by vertex index below.
    table.Add(ChooseBones(weights));
  }
  SkinPoints points = table.Take();
  // The point's position is read past by the loader; the middle of its vertices is a fair value.
  std::vector<Vec3> sums(points.points.size(), Vec3::Zero());
  std::vector<double> counts(points.points.size(), 0.0);
  for (std::size_t v = 0; v < points.vertexPoint.size(); ++v) {
    const std::size_t point = static_cast<std::size_t>(points.vertexPoint[v]);
    sums[point] += character.positions[v];
    counts[point] += 1.0;
  }
  for (std::size_t p = 0; p < points.points.size(); ++p) {
    ModelFileSkinPoint point;
    point.boneIndices = points.points[p];
    // The mean of the vertices that share the point: x of 1 and 3 gives 2. It relies on each point
    // having at least one vertex.
    point.position = ToFloat3(sums[p] * (1.0 / counts[p]));
    content.skinPoints.push_back(point);
  }
  // Moved only now, after the loop that sums the positions has read it.
  content.vertexSkinPoints = std::move(points.vertexPoint);
  report.skinPoints = content.skinPoints.size();
}

}  // namespace

// A translation to the joint with x negated, multiplied by a mirroring in x. Multiply is not
// commutative here: swapping the factors would change the sign of the x translation.
Matrix4 BindWorldAt(const Vec3& joint) {
  const Vec3 s = BoneSpaceOrigin(joint);
  return Multiply(Matrix4::Translation(static_cast<float>(s.x()), static_cast<float>(s.y()),
                                       static_cast<float>(s.z())),
                  Matrix4::Scaling(-1.0f, 1.0f, 1.0f));
}

// Multiplying this by the parent's BindWorldAt gives the joint's own, as the two translations add
// up ahead of the mirroring. A joint at (3, 5, 0) below a parent at (1, 4, 0) gets (-2, 1, 0).
Matrix4 BindLocalAt(const Vec3& joint, const Vec3& parentJoint) {
  const Vec3 offset = BoneSpaceOrigin(joint) - BoneSpaceOrigin(parentJoint);
  return Matrix4::Translation(static_cast<float>(offset.x()), static_cast<float>(offset.y()),
                              static_cast<float>(offset.z()));
}

std::uint32_t ChooseVertexFormat(const SourceScene& scene) {
  // Starts false without meshes, where the loop would otherwise leave it true.
  bool allNormals = !scene.meshes.empty();
  bool anyTexture = false;
  for (const SourceMesh& mesh : scene.meshes) {
    allNormals = allNormals && mesh.hasNormals;
    anyTexture = anyTexture || mesh.hasTextureCoordinates;
  }
  // One format serves the whole file, so normals need every mesh to have them, while one textured
  // mesh is enough for coordinates. One mesh with both and one with neither give 0x100C | 0x100 =
  // 0x110C.
  return kFormatBare | (allNormals ? kWithNormals : 0) | (anyTexture ? kWithTexture : 0);
}

ModelFileContent AssembleModel(const SourceScene& scene, const PlacedCharacter& character,
                               const ReducedSkeleton& skeleton, const MaterialPlan& materials,
                               AssemblyReport& report) {
  ModelFileContent content;
  // Kept in plan order, because the faces refer to subsets by their index in the plan.
  for (const SubsetPlan& plan : materials.subsets) {
    content.subsets.push_back({plan.material, ToUtf16(plan.textureName)});
  }
  content.vertexFormat = ChooseVertexFormat(scene);
  FillVertices(scene, character, content);
  FillFaces(scene, character, materials, content, report);
  content.anchor = ToFloat3(character.anchor);
  FillBones(skeleton, character, content);
  FillSkin(scene, character, skeleton, content, report);
  return content;
}

}  // namespace convert
