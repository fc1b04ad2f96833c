#pragma once
// The model file's content from a character that is already posed, scaled and placed in model
// space: the merged mesh in the vertex format its meshes call for, triangles wound for the
// program's culling, the kept bones with bind matrices in the bone space of the program's
// convention, and skin points.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/ModelFileWriter.h"
#include "tools/convert/Geometry.h"
#include "tools/convert/Materials.h"
#include "tools/convert/SkeletonReduction.h"
#include "tools/convert/SourceScene.h"

namespace convert {

struct PlacedCharacter {
  std::vector<Vec3> positions;      // every source vertex, model space
  std::vector<Vec3> normals;        // every source vertex, unit or zero
  std::vector<Vec3> nodePositions;  // every source node's origin, model space
  Vec3 anchor = Vec3::Zero();
};

struct AssemblyReport {
  std::size_t flippedMeshes = 0;
  std::size_t skinPoints = 0;
};

// Bone space is model space mirrored in x: for a joint at j, s = (-j.x, j.y, j.z) and
// bindWorld = Translation(s) x diag(-1, 1, 1, 1); the root's bindLocal is its bindWorld, a
// child's is Translation(s - s_parent).
Matrix4 BindWorldAt(const Vec3& joint);
Matrix4 BindLocalAt(const Vec3& joint, const Vec3& parentJoint);

// Vertex format: normals when every mesh has them, texture coordinates when any has them.
std::uint32_t ChooseVertexFormat(const SourceScene& scene);

// The vertices keep the source's order; the faces keep it too, subset numbers from materials.
ModelFileContent AssembleModel(const SourceScene& scene, const PlacedCharacter& character,
                               const ReducedSkeleton& skeleton, const MaterialPlan& materials,
                               AssemblyReport& report);

}  // namespace convert
