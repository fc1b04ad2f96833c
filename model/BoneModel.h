#pragma once
// A loaded character: mesh, material subsets, a fixed table of 32 bones, the skin bindings of its
// vertices, its anchor and a palette of 32 skinning matrices. Bones refer to each other by slot,
// 0 to 31, with -1 for none. Posing and drawing work over these fixed tables and never allocate.
#include <cstdint>
#include <memory>

#include "platform/Math.h"
#include "platform/Status.h"
#include "render/ManagedMesh.h"
#include "render/Texture.h"

constexpr int kMaxBones = 32;
constexpr int kMaxChildren = 32;
constexpr int kBoneNameUnits = 32;
constexpr int kMaxInfluences = 4;
constexpr int kTexturePathUnits = 1024;

struct Bone {
  bool present = false;
  std::int32_t index = 0;
  std::int32_t children[kMaxChildren];
  char16_t name[kBoneNameUnits];
  Matrix4 bindWorld;
  Matrix4 bindLocal;
  Matrix4 poseWorldRotation;
  Matrix4 poseLocalRotation;
  Matrix4 skinMatrix;
  std::int32_t tableSize = kMaxBones;
  Bone* table = nullptr;  // first bone of the owning model's table; not owned
};

struct ColorValue {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// The layout of D3DMATERIAL9: 68 bytes. Only Diffuse is used.
struct Material {
  ColorValue Diffuse;
  ColorValue Ambient;
  ColorValue Specular;
  ColorValue Emissive;
  float Power = 0.0f;
};
static_assert(sizeof(Material) == 68);

struct ModelSubset {
  Material material;
  char16_t texturePath[kTexturePathUnits] = {};
  std::unique_ptr<Texture> texture;
};

struct SkinPoint {
  std::int32_t boneIndices[kMaxInfluences] = {-1, -1, -1, -1};
};

class BoneModel {
 public:
  // An empty model: no bone present, slot i has index i, every bone's table is this model's.
  BoneModel();
  BoneModel(const BoneModel&) = delete;
  BoneModel& operator=(const BoneModel&) = delete;

  std::uint32_t vertexFormat = 0;
  std::unique_ptr<ManagedMesh> mesh;
  std::int32_t subsetCount = 0;
  std::unique_ptr<ModelSubset[]> subsets;
  Matrix4 skinPalette[kMaxBones];
  Bone bones[kMaxBones];
  std::int32_t skinPointCount = 0;
  std::int32_t skinPointCapacity = 0;  // entries of skinPoints: the mesh's vertex count
  std::unique_ptr<SkinPoint[]> skinPoints;
  std::unique_ptr<std::int32_t[]> vertexSkinPoints;
  float3 anchor;
};

// Empties a model; bones keep index, bind matrices, skin matrix and table. Cannot fail.
void ResetBoneModel(BoneModel& model);

// The first present bone whose NUL-terminated name equals name exactly, or none. A stored name
// that fills all 32 units without a NUL is compared as those 32 units.
Bone* FindBoneByName(BoneModel& model, const char16_t* name);

// The nine bones of a model that tracking drives, found by their joint names.
struct JointBoneMap {
  Bone* torso = nullptr;
  Bone* leftShoulder = nullptr;
  Bone* leftElbow = nullptr;
  Bone* rightShoulder = nullptr;
  Bone* rightElbow = nullptr;
  Bone* leftHip = nullptr;
  Bone* leftKnee = nullptr;
  Bone* rightHip = nullptr;
  Bone* rightKnee = nullptr;
};

constexpr int kJointBoneCount = 9;

// The map's entries in their fixed order (torso, leftShoulder, ..., rightKnee) and their names.
extern Bone* JointBoneMap::* const kJointBoneMapEntries[kJointBoneCount];
extern const char16_t* const kJointBoneNames[kJointBoneCount];

// Fills the map by name from the model. S_OK when all nine exist, else E_UNEXPECTED; the entries
// found stay filled either way.
HRESULT BuildJointBoneMap(JointBoneMap& map, BoneModel& model);
