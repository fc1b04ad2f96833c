/*
 * Builds a skinned humanoid of a requested size from a fixed skeleton table and writes it as a
 * model file with its textures. MakeCharacter fills the bones, shares the vertex rings out among
 * the tubes with SpreadRings, lets BuildTube append vertices and candidate faces, and has
 * PickFaces choose the requested number of faces. Tubes must be built in table order, because face
 * indices are worked out from ring numbers counted over the whole character. WriteCharacter adds
 * the files on disk, and ScratchFolder gives them a temporary home.
 */
#include "bench/BenchModels.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"
#include "render/ManagedMesh.h"

namespace bench {

namespace {

constexpr std::uint32_t kVertexFormat = 0x111C;
// The last column joins up with the first, so no vertex is doubled at the seam.
constexpr std::uint32_t kColumns = 12;  // vertices around a tube
constexpr int kTextureSize = 64;

// A bone's slot is its position in kSkeleton, and parent is such a slot. The radius belongs to the
// tube that ends at this bone's joint, so the root's is not used.
struct BoneLayout {
  const char16_t* name;
  int parent;    // -1 for the root
  float3 joint;  // model space: T-pose facing -z, the character's left at +x
  float radius;  // of the tube from the parent's joint to this one
};

// Parents come before their children, so the 32 slots fill without a gap.
constexpr std::array<BoneLayout, kMaxBones> kSkeleton{{
    {u"XN_SKEL_TORSO", -1, {0, 55, 0}, 0},
    {u"XN_SKEL_NECK", 0, {0, 74, 0}, 9},
    {u"XN_SKEL_HEAD", 1, {0, 84, 0}, 3},
    {u"XN_SKEL_LEFT_SHOULDER", 0, {9, 72, 0}, 4},
    {u"XN_SKEL_LEFT_ELBOW", 3, {25, 72, 0}, 3},
    {u"XN_SKEL_LEFT_HAND", 4, {39, 72, 0}, 2.5f},
    {u"XN_SKEL_RIGHT_SHOULDER", 0, {-9, 72, 0}, 4},
    {u"XN_SKEL_RIGHT_ELBOW", 6, {-25, 72, 0}, 3},
    {u"XN_SKEL_RIGHT_HAND", 7, {-39, 72, 0}, 2.5f},
    {u"XN_SKEL_LEFT_HIP", 0, {6, 47, 0}, 7},
    {u"XN_SKEL_LEFT_KNEE", 9, {6, 26, 0}, 5},
    {u"XN_SKEL_LEFT_FOOT", 10, {6, 4, 0}, 4},
    {u"XN_SKEL_RIGHT_HIP", 0, {-6, 47, 0}, 7},
    {u"XN_SKEL_RIGHT_KNEE", 12, {-6, 26, 0}, 5},
    {u"XN_SKEL_RIGHT_FOOT", 13, {-6, 4, 0}, 4},
    {u"LEFT_FINGER_1", 5, {44, 73.5f, 0}, 0.8f},
    {u"LEFT_FINGER_2", 5, {45, 72, 0}, 0.8f},
    {u"LEFT_FINGER_3", 5, {44, 70.5f, 0}, 0.8f},
    {u"LEFT_THUMB", 5, {42, 74, -2}, 0.9f},
    {u"RIGHT_FINGER_1", 8, {-44, 73.5f, 0}, 0.8f},
    {u"RIGHT_FINGER_2", 8, {-45, 72, 0}, 0.8f},
    {u"RIGHT_FINGER_3", 8, {-44, 70.5f, 0}, 0.8f},
    {u"RIGHT_THUMB", 8, {-42, 74, -2}, 0.9f},
    {u"LEFT_TOE", 11, {6, 1, -8}, 2.5f},
    {u"RIGHT_TOE", 14, {-6, 1, -8}, 2.5f},
    {u"HEAD_TOP", 2, {0, 96, 0}, 6},
    {u"NOSE", 2, {0, 86, -6}, 1.2f},
    {u"LEFT_EAR", 2, {5, 86, 0}, 1.5f},
    {u"RIGHT_EAR", 2, {-5, 86, 0}, 1.5f},
    {u"LEFT_FINGER_1_TIP", 15, {47, 73.5f, 0}, 0.6f},
    {u"RIGHT_FINGER_1_TIP", 19, {-47, 73.5f, 0}, 0.6f},
    {u"PELVIS_BACK", 0, {0, 46, 6}, 5},
}};

float3 Add(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float3 Sub(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float3 Scale(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float3 Cross(float3 a, float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length. A bone placed exactly on its parent's joint would break
// this in BuildTube.
float3 Normalized(float3 a) {
  return Scale(a, 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
}

// Bone space is model space mirrored in x, so that the dancers mirror the tracked user.
float3 BoneSpace(float3 joint) { return {-joint.x, joint.y, joint.z}; }

void FillBones(ModelFileContent& content) {
  for (std::size_t slot = 0; slot < kSkeleton.size(); ++slot) {
    const BoneLayout& layout = kSkeleton[slot];
    ModelFileBone& bone = content.bones[slot];
    bone.present = true;
    bone.name = layout.name;
    bone.head = layout.joint;
    const float3 s = BoneSpace(layout.joint);
    bone.bindWorld = Multiply(Matrix4::Translation(s.x, s.y, s.z), Matrix4::Scaling(-1, 1, 1));
    if (layout.parent < 0) {
      // The root has no parent to be relative to, so its local matrix is its world matrix, mirror
      // included; the other bones' local matrices are plain translations.
      bone.bindLocal = bone.bindWorld;
      continue;
    }
    // For LEFT_ELBOW at x = 25 under LEFT_SHOULDER at x = 9, bone space has -25 and -9, so the
    // offset is (-16, 0, 0).
    const float3 offset =
        Sub(s, BoneSpace(kSkeleton[static_cast<std::size_t>(layout.parent)].joint));
    bone.bindLocal = Matrix4::Translation(offset.x, offset.y, offset.z);
    // An entry of -1 is free, and the child takes the first one. The list needs room for the bone
    // with the most children, the torso with six.
    auto& siblings = content.bones[static_cast<std::size_t>(layout.parent)].children;
    *std::find(siblings.begin(), siblings.end(), -1) = static_cast<std::int32_t>(slot);
  }
}

// One tube a bone other than the root, from its parent's joint to its own, moving with the parent.
struct Tube {
  int bone;
  // Counted over the whole character, not within the tube; BuildTube turns it into vertex numbers.
  std::uint32_t firstRing = 0;
  std::uint32_t ringCount = 0;
};

// Shares ringTotal rings among the 31 tubes. Each tube starts where the one before it ends, so
// rounding loses no ring: of 100 rings, tube 0 gets rings 0 to 2, and tube 4 runs from 400 / 31 =
// 12 up to 500 / 31 = 16, which is four rings.
std::vector<Tube> SpreadRings(std::uint32_t ringTotal) {
  std::vector<Tube> tubes;
  const auto tubeCount = static_cast<std::uint32_t>(kSkeleton.size() - 1);
  for (std::uint32_t i = 0; i < tubeCount; ++i) {
    Tube tube{static_cast<int>(i + 1)};
    tube.firstRing = i * ringTotal / tubeCount;
    tube.ringCount = (i + 1) * ringTotal / tubeCount - tube.firstRing;
    tubes.push_back(tube);
  }
  return tubes;
}

// Decided by the joint where the tube ends, with the centre line (x = 0) counted in subset 0. The
// whole tube gets one subset, which keeps the subsets from sharing vertices.
std::uint32_t SubsetOfTube(const Tube& tube) {
  return kSkeleton[static_cast<std::size_t>(tube.bone)].joint.x >= 0.0f ? 0u : 1u;
}

// Appends the tube's vertices (up to vertexCount in all) and skin points, and its candidate faces.
void BuildTube(const Tube& tube, std::uint32_t vertexCount, ModelFileContent& content,
               std::vector<std::array<std::uint16_t, 3>>& faces,
               std::vector<std::uint32_t>& faceSubsets) {
  const BoneLayout& layout = kSkeleton[static_cast<std::size_t>(tube.bone)];
  const int owner = layout.parent;
  const int ownerParent = kSkeleton[static_cast<std::size_t>(owner)].parent;
  const float3 from = kSkeleton[static_cast<std::size_t>(owner)].joint;
  const float3 axis = Sub(layout.joint, from);
  const float3 along = Normalized(axis);
  // The cross product with a nearly parallel helper would be close to zero and could not be
  // normalized. The bone to LEFT_TOE runs along (0, -3, -8), so along.z is about -0.94 and the x
  // axis is taken instead of z.
  const float3 helper = std::fabs(along.z) < 0.9f ? float3{0, 0, 1} : float3{1, 0, 0};
  const float3 side = Normalized(Cross(along, helper));
  // Already of unit length, since along and side are unit vectors at right angles.
  const float3 up = Cross(along, side);
  const std::uint32_t subset = SubsetOfTube(tube);
  for (std::uint32_t ring = 0; ring < tube.ringCount; ++ring) {
    // Runs from 0 at the parent's joint to 1 at the bone's own. A single ring stays at the start,
    // which avoids dividing 0 by 0.
    const float t = tube.ringCount > 1
                        ? static_cast<float>(ring) / static_cast<float>(tube.ringCount - 1)
                        : 0.0f;
    for (std::uint32_t column = 0; column < kColumns; ++column) {
      // Happens only in the character's last ring, because ringTotal is rounded up. With 100
      // vertices there are 9 rings, and the ninth stops after 4 columns; returning here also
      // leaves out the faces of that short ring.
      if (content.vertexCount == vertexCount) return;
      const float angle = 6.2831853f * static_cast<float>(column) / kColumns;
      const float3 normal = Add(Scale(side, std::cos(angle)), Scale(up, std::sin(angle)));
      const float3 position = Add(Add(from, Scale(axis, t)), Scale(normal, layout.radius));
      AppendVertex(content,
                   ModelVertex{position, normal, static_cast<float>(column) / kColumns, t});
      ModelFileSkinPoint point;
      point.position = position;
      point.boneIndices[0] = owner;
      // The first ring bends with the joint it starts at.
      if (ring == 0 && ownerParent >= 0) point.boneIndices[1] = ownerParent;
      // The index is taken before the push below, so it names the skin point about to be added.
      content.vertexSkinPoints.push_back(static_cast<std::int32_t>(content.skinPoints.size()));
      content.skinPoints.push_back(point);
    }
    // Faces join a ring to the one before it, so a tube with fewer than two rings adds none.
    if (ring == 0) continue;
    // Number of this ring's first vertex. With firstRing 3 and ring 1 it is 48; at column 11, next
    // wraps to 0 and the corners are a = 47, b = 36, c = 48 and d = 59.
    const std::uint32_t base = (tube.firstRing + ring) * kColumns;
    for (std::uint32_t column = 0; column < kColumns; ++column) {
      const std::uint32_t next = (column + 1) % kColumns;
      const auto a = static_cast<std::uint16_t>(base - kColumns + column);
      const auto b = static_cast<std::uint16_t>(base - kColumns + next);
      const auto c = static_cast<std::uint16_t>(base + next);
      const auto d = static_cast<std::uint16_t>(base + column);
      if (std::max<std::uint32_t>(c, d) >= vertexCount) continue;  // the last ring may be short
      // The two triangles share the diagonal from a to c and turn the same way, so both face the
      // same side.
      faces.push_back({a, c, b});
      faces.push_back({a, d, c});
      faceSubsets.push_back(subset);
      faceSubsets.push_back(subset);
    }
  }
}

// faceCount faces picked evenly from the candidates, repeating them when there are fewer.
void PickFaces(const std::vector<std::array<std::uint16_t, 3>>& faces,
               const std::vector<std::uint32_t>& faceSubsets, std::uint32_t faceCount,
               ModelFileContent& content) {
  // Without candidates, the remainder below would divide by zero.
  if (faces.empty()) throw std::invalid_argument("a character needs faces");
  const std::uint64_t candidates = faces.size();
  for (std::uint64_t i = 0; i < faceCount; ++i) {
    // Picking 4 of 10 candidates takes 0, 2, 5 and 7, spread over the whole body; asking for 12 of
    // 10 takes all ten, then 0 and 1 again. The product is computed in 64 bits.
    const std::size_t pick = faceCount <= candidates
                                 ? static_cast<std::size_t>(i * candidates / faceCount)
                                 : static_cast<std::size_t>(i % candidates);
    content.indices.insert(content.indices.end(), faces[pick].begin(), faces[pick].end());
    // Kept in step with the indices: one subset entry for every three indices.
    content.faceSubsets.push_back(faceSubsets[pick]);
  }
}

// A plain two-tone checker with a soft gradient, as stylised characters are painted.
void WriteTexture(const std::filesystem::path& path, std::uint8_t tint) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kTextureSize; ++y) {
    for (int x = 0; x < kTextureSize; ++x) {
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      // The gradient adds the row, at most 63, so the brightest red is 223 and still fits a byte.
      rgba.push_back(static_cast<std::uint8_t>((light ? 160 : 60) + y));
      rgba.push_back(static_cast<std::uint8_t>(light ? 120 : 40));
      rgba.push_back(tint);
      rgba.push_back(255);
    }
  }
  if (stbi_write_png(path.string().c_str(), kTextureSize, kTextureSize, 4, rgba.data(),
                     kTextureSize * 4) == 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

std::uint32_t FacesFor(std::uint32_t vertexCount) {
  // Rounded to the nearest face: 1,000 vertices give 1,525.9, so 1,526 faces.
  return static_cast<std::uint32_t>(std::lround(vertexCount * kFacesPerVertex));
}

ModelFileContent MakeCharacter(std::uint32_t vertexCount, std::uint32_t faceCount,
                               const std::u16string& textureA, const std::u16string& textureB) {
  if (vertexCount < 64 || vertexCount >= kMaxMeshVertices) {
    throw std::invalid_argument("a character has 64 to 65,535 vertices");
  }
  ModelFileContent content;
  content.vertexFormat = kVertexFormat;
  Material material;
  material.Diffuse = ColorValue{1, 1, 1, 1};
  // The order must match SubsetOfTube, whose 0 and 1 index this list.
  content.subsets = {{material, textureA}, {material, textureB}};
  // The same point as the torso's joint in kSkeleton.
  content.anchor = float3{0, 55, 0};
  FillBones(content);

  std::vector<std::array<std::uint16_t, 3>> faces;
  std::vector<std::uint32_t> faceSubsets;
  // Rounded up, so the rings hold at least vertexCount vertices and BuildTube can cut off the
  // surplus.
  const std::uint32_t ringTotal = (vertexCount + kColumns - 1) / kColumns;
  for (const Tube& tube : SpreadRings(ringTotal)) {
    BuildTube(tube, vertexCount, content, faces, faceSubsets);
  }
  // Runs after the last tube, so that the picks spread over the complete character.
  PickFaces(faces, faceSubsets, faceCount, content);
  return content;
}

std::filesystem::path WriteCharacter(const std::filesystem::path& folder, const std::string& name,
                                     std::uint32_t vertexCount, std::uint32_t faceCount) {
  // The two textures are written together, so the first one stands for both.
  if (!std::filesystem::exists(folder / kTextureFileA)) {
    WriteTexture(folder / kTextureFileA, 200);
    WriteTexture(folder / kTextureFileB, 40);
  }
  // These names are what the model file stores; they must equal kTextureFileA and kTextureFileB,
  // or the model would refer to textures that are not written here.
  const ModelFileContent content =
      MakeCharacter(vertexCount, faceCount, u"BenchSkinA.png", u"BenchSkinB.png");
  const std::filesystem::path path = folder / name;
  std::string error;
  if (!WriteModelFile(content, path.string(), error)) throw std::runtime_error(error);
  return path;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvelin-bench-XXXXXX").string();
  // mkdtemp replaces the six X in place, so the real name is in pattern only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as a destructor needs; a folder that
  // cannot be removed stays behind.
  std::filesystem::remove_all(path_, ignored);
}

std::u16string LoaderPath(const std::filesystem::path& path) {
  std::u16string wide;
  // File names on Linux are plain bytes and need not be UTF-8, so the conversion can fail.
  if (!WidenFromUtf8(path.string(), wide)) throw std::runtime_error("path is not UTF-8");
  return wide;
}

}  // namespace bench
