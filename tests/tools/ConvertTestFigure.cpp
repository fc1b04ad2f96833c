/*
 * Builds a humanoid out of boxes as an Assimp scene and exports it to a model file. BuildFigure
 * has PoseOf place the joints, turns them into node and offset matrices with BoneFrame and
 * RootTransform, and gathers boxes in MeshBuilder, whose Make copies them into Assimp meshes. The
 * Bone values index the bone table, pose, nodes, offsets and weights alike, so their order matters
 * throughout. An empty name leaves a bone out, and its children and skin weights pass to the
 * nearest named ancestor. ExportFigure takes the finished scene, and the two count functions
 * repeat the arithmetic of Box and Cape, so they must change together.
 */
#include "tests/tools/ConvertTestFigure.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <stb_image_write.h>
#include <assimp/Exporter.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace {

using Names = FigureNames;

// The name is a pointer to member, so this one table serves any naming scheme: the actual string
// is looked up in the options' FigureNames.
struct BoneSpec {
  std::string Names::*name;
  int parent;       // index into the bone table, -1 for the root
  float halfWidth;  // of its box; 0 for no box (helpers)
};

// The order is a contract. A parent comes before its children, because BuildFigure links nodes in
// one pass; each arm and each leg is a consecutive run, because PoseOf steps through it by adding
// to its first bone; and the helpers come last, because loops over boxes stop at kFirstHelper.
enum Bone {
  kHips,
  kSpine,
  kChest,
  kNeck,
  kHead,
  kLeftClavicle,
  kLeftUpperArm,
  kLeftForeArm,
  kLeftHand,
  kLeftFinger,
  kRightClavicle,
  kRightUpperArm,
  kRightForeArm,
  kRightHand,
  kRightFinger,
  kLeftThigh,
  kLeftShin,
  kLeftFoot,
  kLeftToe,
  kRightThigh,
  kRightShin,
  kRightFoot,
  kRightToe,
  kLeftTwist,
  kRightTwist,
  kBoneCount
};

// Rows must stay in enum order, since a row is found by its Bone value and nothing else ties the
// two together.
const BoneSpec kBones[kBoneCount] = {
    {&Names::hips, -1, 0.14f},
    {&Names::spine, kHips, 0.12f},
    {&Names::chest, kSpine, 0.15f},
    {&Names::neck, kChest, 0.04f},
    {&Names::head, kNeck, 0.09f},
    {&Names::leftClavicle, kChest, 0.04f},
    {&Names::leftUpperArm, kLeftClavicle, 0.045f},
    {&Names::leftForeArm, kLeftUpperArm, 0.04f},
    {&Names::leftHand, kLeftForeArm, 0.035f},
    {&Names::leftFinger, kLeftHand, 0.02f},
    {&Names::rightClavicle, kChest, 0.04f},
    {&Names::rightUpperArm, kRightClavicle, 0.045f},
    {&Names::rightForeArm, kRightUpperArm, 0.04f},
    {&Names::rightHand, kRightForeArm, 0.035f},
    {&Names::rightFinger, kRightHand, 0.02f},
    {&Names::leftThigh, kHips, 0.07f},
    {&Names::leftShin, kLeftThigh, 0.055f},
    {&Names::leftFoot, kLeftShin, 0.045f},
    {&Names::leftToe, kLeftFoot, 0.04f},
    {&Names::rightThigh, kHips, 0.07f},
    {&Names::rightShin, kRightThigh, 0.055f},
    {&Names::rightFoot, kRightShin, 0.045f},
    {&Names::rightToe, kRightFoot, 0.04f},
    {&Names::leftForeArmTwist, kLeftForeArm, 0.0f},
    {&Names::rightForeArmTwist, kRightForeArm, 0.0f},
};

// Also the number of boxes on the body: the 23 bones before this one get a box each.
constexpr int kFirstHelper = kLeftTwist;

// Unit vector for an arm: 0 degrees points straight out to the side, 90 straight down. A side of 1
// is the figure's left and -1 its right.
aiVector3D Direction(double degreesBelow, double side) {
  const double radians = degreesBelow * std::numbers::pi / 180.0;
  return aiVector3D(static_cast<float>(side * std::cos(radians)),
                    static_cast<float>(-std::sin(radians)), 0.0f);
}

// Measured from the vertical, unlike Direction: 0 degrees points straight down and larger angles
// swing the leg outwards.
aiVector3D LegDirection(double degreesOut, double side) {
  const double radians = degreesOut * std::numbers::pi / 180.0;
  return aiVector3D(static_cast<float>(side * std::sin(radians)),
                    static_cast<float>(-std::cos(radians)), 0.0f);
}

// Joint positions in the figure's own frame (metres, Y up, facing +Z, its left at +X), and where
// each box ends.
struct Pose {
  aiVector3D joints[kBoneCount];
  // The helpers have no box, so their entries stay at zero and are not read.
  aiVector3D ends[kBoneCount];
};

Pose PoseOf(const FigureOptions& options) {
  Pose pose;
  aiVector3D* j = pose.joints;
  j[kHips] = {0.0f, 1.0f, 0.0f};
  j[kSpine] = {0.0f, 1.1f, 0.0f};
  j[kChest] = {0.0f, 1.3f, 0.0f};
  j[kNeck] = {0.0f, 1.5f, 0.0f};
  j[kHead] = {0.0f, 1.6f, 0.0f};
  // One pass per side; only the sign of x differs, so the two halves mirror each other exactly.
  for (const double side : {1.0, -1.0}) {
    const bool left = side > 0.0;
    const int clavicle = left ? kLeftClavicle : kRightClavicle;
    const aiVector3D upper = Direction(options.armsDownDegrees, side);
    // The bend adds to the upper arm's angle: arms 30 degrees down with a 20 degree bend put the
    // forearm 50 degrees below horizontal.
    const aiVector3D fore = Direction(options.armsDownDegrees + options.elbowBendDegrees, side);
    j[clavicle] = {static_cast<float>(0.03 * side), 1.45f, 0.0f};
    // Adding 1 to 4 to the clavicle gives upper arm, forearm, hand and finger, which holds only
    // while the enum keeps that run.
    j[clavicle + 1] = {static_cast<float>(0.18 * side), 1.45f, 0.0f};
    j[clavicle + 2] = j[clavicle + 1] + upper * 0.28f;
    // Hand and finger follow the forearm's direction, so the wrist is always straight.
    j[clavicle + 3] = j[clavicle + 2] + fore * 0.25f;
    j[clavicle + 4] = j[clavicle + 3] + fore * 0.08f;
    pose.ends[clavicle + 4] = j[clavicle + 4] + fore * 0.05f;
    // Lies on the forearm's line, 0.12 along its length of 0.25, so close to the middle.
    j[left ? kLeftTwist : kRightTwist] = j[clavicle + 2] + fore * 0.12f;

    const int thigh = left ? kLeftThigh : kRightThigh;
    const aiVector3D leg = LegDirection(options.legsApartDegrees, side);
    j[thigh] = {static_cast<float>(0.1 * side), 0.95f, 0.0f};
    // From the thigh, 1 to 3 are shin, foot and toe. Both leg parts share one direction, so the
    // knee is straight.
    j[thigh + 1] = j[thigh] + leg * 0.45f;
    j[thigh + 2] = j[thigh + 1] + leg * 0.42f;
    // A fixed step down and forward that ignores the leg's spread, so the feet point ahead in any
    // pose.
    j[thigh + 3] = j[thigh + 2] + aiVector3D(0.0f, -0.06f, 0.12f);
    pose.ends[thigh + 3] = j[thigh + 3] + aiVector3D(0.0f, -0.02f, 0.06f);
  }
  // The head, like the fingers and toes above, has no child to end at, so its end is given
  // outright. The loop below leaves these values alone.
  pose.ends[kHead] = {0.0f, 1.8f, 0.0f};
  // Every other box runs to the first bone that hangs from it.
  for (int b = kBoneCount - 1; b >= 0; --b) {
    if (b >= kFirstHelper) continue;
    // Children are tried from the highest index down and each match overwrites the last, so the
    // lowest one wins. The hips have the spine and both thighs as children and end at the spine;
    // the chest ends at the neck rather than at a clavicle.
    for (int child = kBoneCount - 1; child > b; --child) {
      // Helpers are excluded here as well, so a twist bone can never become the end of a box.
      if (kBones[child].parent == b && child < kFirstHelper) pose.ends[b] = j[child];
    }
  }
  return pose;
}

bool Named(const FigureOptions& options, int bone) {
  return !(options.names.*kBones[bone].name).empty();
}

// The nearest bone at or above that is named, or -1.
int NamedOrAbove(const FigureOptions& options, int bone) {
  while (bone >= 0 && !Named(options, bone)) bone = kBones[bone].parent;
  // Stays -1 when given -1, or when the walk passes an unnamed root.
  return bone;
}

// Assimp fills the matrix it is handed and returns a reference to it; returning by value makes the
// copy that outlives the local.
aiMatrix4x4 Translation(const aiVector3D& v) {
  aiMatrix4x4 m;
  return aiMatrix4x4::Translation(v, m);
}

// The armature's transform, also used for the bone offsets. Matrices that no option fills stay at
// identity, so they drop out of the product.
aiMatrix4x4 RootTransform(const FigureOptions& options) {
  aiMatrix4x4 scale, yaw, lay, mirror;
  aiMatrix4x4::Scaling(aiVector3D(static_cast<float>(options.scale)), scale);
  aiMatrix4x4::RotationY(static_cast<float>(options.yawDegrees * std::numbers::pi / 180.0), yaw);
  // A quarter turn about X takes up from +Y to +Z, and the facing direction from +Z to -Y.
  if (options.upAxisZ) aiMatrix4x4::RotationX(static_cast<float>(std::numbers::pi / 2.0), lay);
  if (options.mirrored) aiMatrix4x4::Scaling(aiVector3D(-1.0f, 1.0f, 1.0f), mirror);
  // Applied to a point from right to left: scale, mirror, yaw, then lay. The mirror has to come
  // before the yaw so that it swaps the figure's own left and right, whichever way it is turned.
  return lay * yaw * mirror * scale;
}

// Each bone's frame in the figure's own space: at its joint, turned when rotatedBones asks.
aiMatrix4x4 BoneFrame(const FigureOptions& options, const Pose& pose, int bone) {
  aiMatrix4x4 frame = Translation(pose.joints[bone]);
  if (options.rotatedBones) {
    aiMatrix4x4 turn;
    // The angle grows with the index, so no two bones share a frame; adding 1 gives the hips a
    // turn too, of 0.35 radians. The axis is normalized because the rotation formula needs a unit
    // vector.
    aiMatrix4x4::Rotation(0.35f * static_cast<float>(bone + 1),
                          aiVector3D(1.0f, 2.0f, 3.0f).Normalize(), turn);
    // The turn goes on the right, so it acts about the joint and leaves the joint's position
    // unchanged.
    frame = frame * turn;
  }
  return frame;
}

// Collects geometry in parallel arrays with one entry per vertex. Box and Cape append to them, and
// triangles hold indices into the whole mesh, so parts can be added in any order before Make.
struct MeshBuilder {
  std::vector<aiVector3D> positions, normals, uvs;
  std::vector<std::array<unsigned, 3>> triangles;
  std::vector<std::vector<std::pair<int, float>>> weights;  // bone, weight per vertex

  // Adds a square bar with 8 shared corners and 12 triangles. In a corner's number, bit 0 picks
  // the side along u, bit 1 the side along v and bit 2 the start or the end. The start and end
  // must differ, or there is no axis to normalize.
  void Box(const aiVector3D& start, const aiVector3D& end, float half,
           const std::vector<std::pair<int, float>>& startWeights,
           const std::vector<std::pair<int, float>>& endWeights) {
    aiVector3D axis = end - start;
    axis.Normalize();
    // A reference nearly parallel to the axis would make the cross product below almost vanish.
    // The foot's axis has z of about 0.894 and still uses Z; the toe's has about 0.949 and
    // switches to X.
    const aiVector3D reference =
        std::fabs(axis.z) < 0.9f ? aiVector3D(0, 0, 1) : aiVector3D(1, 0, 0);
    // Between Assimp vectors, ^ is the cross product and * the dot product.
    aiVector3D u = axis ^ reference;
    u.Normalize();
    const aiVector3D v = axis ^ u;
    const unsigned first = static_cast<unsigned>(positions.size());
    const aiVector3D centre = (start + end) * 0.5f;
    for (int i = 0; i < 8; ++i) {
      const aiVector3D at = (i & 4) ? end : start;
      const aiVector3D corner = at + u * ((i & 1) ? half : -half) + v * ((i & 2) ? half : -half);
      positions.push_back(corner);
      // Normals point from the box's centre through the corner. The three faces that meet there
      // share the vertex, so it can't carry a flat normal for each.
      aiVector3D normal = corner - centre;
      normals.push_back(normal.Normalize());
      uvs.push_back(aiVector3D((i & 1) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f, 0.0f));
      weights.push_back((i & 4) ? endWeights : startWeights);
    }
    // Corners go around each face's edge, so cutting from the first to the third gives two
    // triangles that cover it. Which way round doesn't matter, as the test below settles it.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
      for (const auto& t :
           {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
        std::array<unsigned, 3> triangle{first + static_cast<unsigned>(t[0]),
                                         first + static_cast<unsigned>(t[1]),
                                         first + static_cast<unsigned>(t[2])};
        // Counter-clockwise seen from outside, as right-handed formats expect.
        const aiVector3D a = positions[triangle[0]], b = positions[triangle[1]],
                         c = positions[triangle[2]];
        // The cross product is the triangle's normal and the other factor points from the box's
        // centre to the triangle. A negative dot product means the normal faces inwards, and
        // swapping two corners turns it around.
        if (((b - a) ^ (c - a)) * ((a + b + c) / 3.0f - centre) < 0.0f) {
          std::swap(triangle[1], triangle[2]);
        }
        triangles.push_back(triangle);
      }
    }
  }

  // Loose triangles of distinct corners behind the chest, all on one bone.
  void Cape(std::size_t vertices, int bone) {
    // A whole triangle is added on each pass, so the count rounds up to a multiple of three:
    // asking for 4 vertices gives 6.
    for (std::size_t i = 0; i < vertices; i += 3) {
      const float x = -0.3f + 0.6f * static_cast<float>(i % 997) / 997.0f;
      // Vertices fill rows of 997, rising from 1.0. The added 1 keeps the divisor above zero for
      // small counts and the height below 1.4.
      const float y =
          1.0f + 0.4f * static_cast<float>(i / 997) / static_cast<float>(vertices / 997 + 1);
      const unsigned first = static_cast<unsigned>(positions.size());
      for (const aiVector3D& corner : {aiVector3D(x, y, -0.2f), aiVector3D(x + 0.0004f, y, -0.2f),
                                       aiVector3D(x, y + 0.0004f, -0.2f)}) {
        positions.push_back(corner);
        normals.push_back(aiVector3D(0.0f, 0.0f, -1.0f));
        uvs.push_back(aiVector3D(0.5f, 0.5f, 0.0f));
        weights.push_back({{bone, 1.0f}});
      }
      // The last two corners are swapped so that the winding agrees with the normal, which points
      // backwards along -Z.
      triangles.push_back({first, first + 2, first + 1});
    }
  }

  // Copies the gathered arrays into a new mesh and leaves the builder unchanged. The caller owns
  // the result until a scene takes it. Both vectors are indexed by Bone; an unskinned mesh reads
  // neither of them, nor the weights.
  aiMesh* Make(const std::string& name, unsigned material, bool skinned,
               const std::vector<aiMatrix4x4>& offsets,
               const std::vector<std::string>& boneNames) const {
    auto* mesh = new aiMesh();
    mesh->mName = name;
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(positions.size());
    // Plain new[] arrays, because the aiMesh destructor releases them with delete[].
    mesh->mVertices = new aiVector3D[positions.size()];
    mesh->mNormals = new aiVector3D[positions.size()];
    mesh->mTextureCoords[0] = new aiVector3D[positions.size()];
    mesh->mNumUVComponents[0] = 2;
    std::copy(positions.begin(), positions.end(), mesh->mVertices);
    std::copy(normals.begin(), normals.end(), mesh->mNormals);
    std::copy(uvs.begin(), uvs.end(), mesh->mTextureCoords[0]);
    mesh->mNumFaces = static_cast<unsigned>(triangles.size());
    mesh->mFaces = new aiFace[triangles.size()];
    for (std::size_t f = 0; f < triangles.size(); ++f) {
      mesh->mFaces[f].mNumIndices = 3;
      mesh->mFaces[f].mIndices = new unsigned[3]{triangles[f][0], triangles[f][1], triangles[f][2]};
    }
    if (!skinned) return mesh;
    // Assimp stores weights by bone, while the builder holds them by vertex, so they are regrouped
    // here.
    std::vector<std::vector<aiVertexWeight>> perBone(boneNames.size());
    for (std::size_t v = 0; v < weights.size(); ++v) {
      for (const auto& [bone, weight] : weights[v]) {
        // The bone must be a real index by now, not the -1 of NamedOrAbove; an unskinned mesh has
        // already returned.
        perBone[static_cast<std::size_t>(bone)].push_back(
            aiVertexWeight(static_cast<unsigned>(v), weight));
      }
    }
    std::vector<aiBone*> bones;
    for (std::size_t b = 0; b < boneNames.size(); ++b) {
      // Only bones that move something in this mesh are listed. With the head as a second mesh,
      // the body lists neither neck nor head.
      if (perBone[b].empty()) continue;
      auto* bone = new aiBone();
      bone->mName = boneNames[b];
      bone->mOffsetMatrix = offsets[b];
      bone->mNumWeights = static_cast<unsigned>(perBone[b].size());
      bone->mWeights = new aiVertexWeight[perBone[b].size()];
      std::copy(perBone[b].begin(), perBone[b].end(), bone->mWeights);
      bones.push_back(bone);
    }
    mesh->mNumBones = static_cast<unsigned>(bones.size());
    mesh->mBones = new aiBone*[bones.size()];
    std::copy(bones.begin(), bones.end(), mesh->mBones);
    return mesh;
  }
};

aiMaterial* MakeMaterial(const std::string& name, aiColor4D colour, const std::string& texture) {
  auto* material = new aiMaterial();
  const aiString materialName(name);
  material->AddProperty(&materialName, AI_MATKEY_NAME);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  // An empty texture leaves the property out altogether, so a lookup reports no texture rather
  // than an empty path.
  if (!texture.empty()) {
    const aiString path(texture);
    material->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
  }
  return material;
}

// Write callback for stb_image_write. It appends instead of assigning, so the output stays
// complete however many pieces it arrives in.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data),
              static_cast<unsigned char*>(data) + size);
}

// A 4 x 4 checker of orange and blue.
std::vector<unsigned char> SkinPng() {
  std::vector<unsigned char> texels;
  for (int i = 0; i < 16; ++i) {
    const bool odd = ((i % 4) + (i / 4)) % 2 != 0;
    texels.insert(texels.end(), odd ? std::initializer_list<unsigned char>{255, 128, 0, 255}
                                    : std::initializer_list<unsigned char>{0, 64, 255, 255});
  }
  std::vector<unsigned char> png;
  // The last argument is the row stride in bytes: 4 texels of 4 channels make 16.
  stbi_write_png_to_func(AppendBytes, &png, 4, 4, 4, texels.data(), 16);
  return png;
}

// BuildFigure puts this name in the material and ExportFigure looks for it there to decide whether
// to write the image.
constexpr const char* kExternalTexture = "figure-skin.png";

}  // namespace

// Sets no armature or twist names, so those keep the defaults of FigureNames. The clavicle is
// called a shoulder here, and the chest is the second spine bone.
FigureNames MixamoNames() {
  FigureNames n;
  const std::string p = "mixamorig:";
  n.hips = p + "Hips";
  n.spine = p + "Spine";
  n.chest = p + "Spine1";
  n.neck = p + "Neck";
  n.head = p + "Head";
  n.leftClavicle = p + "LeftShoulder";
  n.leftUpperArm = p + "LeftArm";
  n.leftForeArm = p + "LeftForeArm";
  n.leftHand = p + "LeftHand";
  n.leftFinger = p + "LeftHandIndex1";
  n.rightClavicle = p + "RightShoulder";
  n.rightUpperArm = p + "RightArm";
  n.rightForeArm = p + "RightForeArm";
  n.rightHand = p + "RightHand";
  n.rightFinger = p + "RightHandIndex1";
  n.leftThigh = p + "LeftUpLeg";
  n.leftShin = p + "LeftLeg";
  n.leftFoot = p + "LeftFoot";
  n.leftToe = p + "LeftToeBase";
  n.rightThigh = p + "RightUpLeg";
  n.rightShin = p + "RightLeg";
  n.rightFoot = p + "RightFoot";
  n.rightToe = p + "RightToeBase";
  return n;
}

// The bones carry no prefix, the spine is named LowerBack, and a thumb fills the finger's place.
FigureNames CmuNames() {
  FigureNames n;
  n.armature = "Skeleton";
  n.hips = "Hips";
  n.spine = "LowerBack";
  n.chest = "Spine1";
  n.neck = "Neck";
  n.head = "Head";
  n.leftClavicle = "LeftShoulder";
  n.leftUpperArm = "LeftArm";
  n.leftForeArm = "LeftForeArm";
  n.leftHand = "LeftHand";
  n.leftFinger = "LThumb";
  n.rightClavicle = "RightShoulder";
  n.rightUpperArm = "RightArm";
  n.rightForeArm = "RightForeArm";
  n.rightHand = "RightHand";
  n.rightFinger = "RThumb";
  n.leftThigh = "LeftUpLeg";
  n.leftShin = "LeftLeg";
  n.leftFoot = "LeftFoot";
  n.leftToe = "LeftToeBase";
  n.rightThigh = "RightUpLeg";
  n.rightShin = "RightLeg";
  n.rightFoot = "RightFoot";
  n.rightToe = "RightToeBase";
  return n;
}

// The side is a letter in the middle of the name, and the forearm twist helpers are named, so they
// become nodes and take skin weight.
FigureNames BipedNames() {
  FigureNames n;
  n.armature = "Bip01";
  n.hips = "Bip01 Pelvis";
  n.spine = "Bip01 Spine";
  n.chest = "Bip01 Spine1";
  n.neck = "Bip01 Neck";
  n.head = "Bip01 Head";
  n.leftClavicle = "Bip01 L Clavicle";
  n.leftUpperArm = "Bip01 L UpperArm";
  n.leftForeArm = "Bip01 L Forearm";
  n.leftHand = "Bip01 L Hand";
  n.leftFinger = "Bip01 L Finger0";
  n.rightClavicle = "Bip01 R Clavicle";
  n.rightUpperArm = "Bip01 R UpperArm";
  n.rightForeArm = "Bip01 R Forearm";
  n.rightHand = "Bip01 R Hand";
  n.rightFinger = "Bip01 R Finger0";
  n.leftThigh = "Bip01 L Thigh";
  n.leftShin = "Bip01 L Calf";
  n.leftFoot = "Bip01 L Foot";
  n.leftToe = "Bip01 L Toe0";
  n.rightThigh = "Bip01 R Thigh";
  n.rightShin = "Bip01 R Calf";
  n.rightFoot = "Bip01 R Foot";
  n.rightToe = "Bip01 R Toe0";
  n.leftForeArmTwist = "Bip01 L ForeTwist";
  n.rightForeArmTwist = "Bip01 R ForeTwist";
  return n;
}

// The side is a suffix, and this scheme also names the twist helpers.
FigureNames UnrealNames() {
  FigureNames n;
  n.armature = "root";
  n.hips = "pelvis";
  n.spine = "spine_01";
  n.chest = "spine_02";
  n.neck = "neck_01";
  n.head = "head";
  n.leftClavicle = "clavicle_l";
  n.leftUpperArm = "upperarm_l";
  n.leftForeArm = "lowerarm_l";
  n.leftHand = "hand_l";
  n.leftFinger = "index_01_l";
  n.rightClavicle = "clavicle_r";
  n.rightUpperArm = "upperarm_r";
  n.rightForeArm = "lowerarm_r";
  n.rightHand = "hand_r";
  n.rightFinger = "index_01_r";
  n.leftThigh = "thigh_l";
  n.leftShin = "calf_l";
  n.leftFoot = "foot_l";
  n.leftToe = "ball_l";
  n.rightThigh = "thigh_r";
  n.rightShin = "calf_r";
  n.rightFoot = "foot_r";
  n.rightToe = "ball_r";
  n.leftForeArmTwist = "lowerarm_twist_01_l";
  n.rightForeArmTwist = "lowerarm_twist_01_r";
  return n;
}

// Limb bones are named after the joint they start at: the upper arm is Shoulder and the forearm
// Elbow. In MixamoNames, by contrast, LeftShoulder is the clavicle.
FigureNames JointNamedNames() {
  FigureNames n;
  n.hips = "B_Pelvis";
  n.spine = "B_Spine1";
  n.chest = "B_Spine2";
  n.neck = "B_Neck";
  n.head = "B_Head";
  n.leftClavicle = "B_Clavicle_Left";
  n.leftUpperArm = "B_Shoulder_Left";
  n.leftForeArm = "B_Elbow_Left";
  n.leftHand = "B_Wrist_Left";
  n.leftFinger = "B_Finger_Left";
  n.rightClavicle = "B_Clavicle_Right";
  n.rightUpperArm = "B_Shoulder_Right";
  n.rightForeArm = "B_Elbow_Right";
  n.rightHand = "B_Wrist_Right";
  n.rightFinger = "B_Finger_Right";
  n.leftThigh = "B_Hip_Left";
  n.leftShin = "B_Knee_Left";
  n.leftFoot = "B_Ankle_Left";
  n.leftToe = "B_Toe_Left";
  n.rightThigh = "B_Hip_Right";
  n.rightShin = "B_Knee_Right";
  n.rightFoot = "B_Ankle_Right";
  n.rightToe = "B_Toe_Right";
  return n;
}

// Nodes come first, then meshes and materials, then the hat, which needs the head's node.
// Everything made with new is handed to the scene, which frees it when destroyed.
std::unique_ptr<aiScene> BuildFigure(const FigureOptions& options) {
  const Pose pose = PoseOf(options);
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("Scene");
  auto* armature = new aiNode(options.names.armature);
  armature->mTransformation = RootTransform(options);
  armature->mParent = scene->mRootNode;
  auto* body = new aiNode("Body");
  body->mParent = armature;

  // Bone nodes for the named bones; an unnamed one hands its children to its nearest named
  // ancestor.
  std::vector<aiNode*> nodes(kBoneCount, nullptr);
  std::vector<std::vector<aiNode*>> children(kBoneCount);
  // The body goes in first; bones without a named ancestor join it below.
  std::vector<aiNode*> armatureChildren{body};
  std::vector<aiMatrix4x4> offsets(kBoneCount);
  std::vector<std::string> boneNames(kBoneCount);
  const aiMatrix4x4 root = RootTransform(options);
  // Parents come before children in the enum, so a named parent's node already exists when a child
  // looks it up.
  for (int b = 0; b < kBoneCount; ++b) {
    if (!options.skinned || !Named(options, b)) continue;
    boneNames[static_cast<std::size_t>(b)] = options.names.*kBones[b].name;
    auto* node = new aiNode(boneNames[static_cast<std::size_t>(b)]);
    const int parent = NamedOrAbove(options, kBones[b].parent);
    const aiMatrix4x4 frame = BoneFrame(options, pose, b);
    const aiMatrix4x4 parentFrame = parent >= 0 ? BoneFrame(options, pose, parent) : aiMatrix4x4();
    // The bone's frame relative to its parent's. Without rotated bones, the spine at 1.1 under the
    // hips at 1.0 gets a step of 0.1 up. The copy is needed because Inverse changes the matrix it
    // is called on.
    node->mTransformation = aiMatrix4x4(parentFrame).Inverse() * frame;
    // Mesh space is the figure's own space under the armature, like the bones.
    offsets[static_cast<std::size_t>(b)] = aiMatrix4x4(root * frame).Inverse() * root;
    nodes[static_cast<std::size_t>(b)] = node;
    if (parent >= 0) {
      node->mParent = nodes[static_cast<std::size_t>(parent)];
      children[static_cast<std::size_t>(parent)].push_back(node);
    } else {
      node->mParent = armature;
      armatureChildren.push_back(node);
    }
  }
  // Children are attached in a second pass, once each list is complete, so each node gets its
  // children in a single call.
  for (int b = 0; b < kBoneCount; ++b) {
    aiNode* node = nodes[static_cast<std::size_t>(b)];
    if (node == nullptr || children[static_cast<std::size_t>(b)].empty()) continue;
    node->addChildren(static_cast<unsigned>(children[static_cast<std::size_t>(b)].size()),
                      children[static_cast<std::size_t>(b)].data());
  }
  armature->addChildren(static_cast<unsigned>(armatureChildren.size()), armatureChildren.data());
  scene->mRootNode->addChildren(1, &armature);

  MeshBuilder bodyMesh, headMesh;
  // -1 when the helper has no node, which keeps the forearm weights below from referring to it.
  const int leftTwist = options.skinned && Named(options, kLeftTwist) ? kLeftTwist : -1;
  const int rightTwist = options.skinned && Named(options, kRightTwist) ? kRightTwist : -1;
  for (int b = 0; b < kFirstHelper; ++b) {
    // An unnamed bone still gets its box, so the shape and vertex count don't depend on the
    // naming; the box just moves with the nearest named ancestor.
    const int self = NamedOrAbove(options, b);
    const int parent = b == kHips ? -1 : NamedOrAbove(options, kBones[b].parent);
    std::vector<std::pair<int, float>> start{{self, 1.0f}};
    // Blends the joint with the parent. For an unnamed bone both lookups give the same ancestor,
    // and the test keeps it from being listed twice for one vertex.
    if (parent >= 0 && parent != self) start = {{self, 0.6f}, {parent, 0.4f}};
    std::vector<std::pair<int, float>> end{{self, 1.0f}};
    const int twist = b == kLeftForeArm ? leftTwist : b == kRightForeArm ? rightTwist : -1;
    // The wrist end of the forearm is shared equally with the twist helper; the elbow end keeps
    // its usual blend.
    if (twist >= 0) end = {{self, 0.5f}, {twist, 0.5f}};
    const bool inHead = options.headAsSecondMesh && (b == kHead || b == kNeck);
    (inHead ? headMesh : bodyMesh)
        .Box(pose.joints[b], pose.ends[b], kBones[b].halfWidth, start, end);
  }
  if (options.extraVertices > 0)
    bodyMesh.Cape(options.extraVertices, NamedOrAbove(options, kChest));

  // Assimp refers to an embedded texture by a star and its index, so this names the first one.
  const std::string texture = options.texture == FigureTexture::External   ? kExternalTexture
                              : options.texture == FigureTexture::Embedded ? "*0"
                                                                           : "";
  // The material numbers given to Make are positions in the materials list: Skin must stay at 0
  // and Hair at 1.
  std::vector<aiMesh*> meshes{bodyMesh.Make("BodyMesh", 0, options.skinned, offsets, boneNames)};
  std::vector<aiMaterial*> materials{
      MakeMaterial("Skin", aiColor4D(0.6f, 0.6f, 0.6f, 1.0f), texture)};
  if (options.headAsSecondMesh) {
    meshes.push_back(headMesh.Make("HeadMesh", 1, options.skinned, offsets, boneNames));
    materials.push_back(MakeMaterial("Hair", aiColor4D(1.0f, 0.0f, 0.0f, 1.0f), ""));
  }
  aiNode* hat = nullptr;
  if (options.hatOnHead && options.skinned && Named(options, kHead)) {
    // Built where it sits, then moved into the head's own frame, as a prop parented to a bone.
    MeshBuilder hatMesh;
    // Starts at 1.8, exactly where the head's box ends. The weights only satisfy Box, since the
    // hat is made unskinned and moves through its parent node.
    hatMesh.Box({0.0f, 1.8f, 0.0f}, {0.0f, 1.9f, 0.0f}, 0.06f, {{kHead, 1.0f}}, {{kHead, 1.0f}});
    const aiMatrix4x4 intoHead = aiMatrix4x4(BoneFrame(options, pose, kHead)).Inverse();
    for (aiVector3D& p : hatMesh.positions) p = intoHead * p;
    meshes.push_back(hatMesh.Make("HatMesh", 0, false, offsets, boneNames));
    hat = new aiNode("Hat");
    hat->mNumMeshes = 1;
    // The hat's mesh was added last, so its index is the final one.
    hat->mMeshes = new unsigned[1]{static_cast<unsigned>(meshes.size() - 1)};
    nodes[kHead]->addChildren(1, &hat);
  }
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
  scene->mNumMaterials = static_cast<unsigned>(materials.size());
  scene->mMaterials = new aiMaterial*[materials.size()];
  std::copy(materials.begin(), materials.end(), scene->mMaterials);
  // The body refers to every mesh except the hat, which works because the hat sits at the end of
  // the list.
  body->mNumMeshes = scene->mNumMeshes - (hat != nullptr ? 1 : 0);
  body->mMeshes = new unsigned[body->mNumMeshes];
  for (unsigned m = 0; m < body->mNumMeshes; ++m) body->mMeshes[m] = m;

  if (options.texture == FigureTexture::Embedded) {
    const std::vector<unsigned char> png = SkinPng();
    auto* embedded = new aiTexture();
    embedded->mWidth = static_cast<unsigned>(png.size());
    // A height of zero tells Assimp that the data is a compressed image and that the width is its
    // size in bytes.
    embedded->mHeight = 0;
    std::strcpy(embedded->achFormatHint, "png");
    // Rounded up to whole texels of 4 bytes: 5 bytes of PNG would take 2 texels.
    embedded->pcData = new aiTexel[(png.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
    std::memcpy(embedded->pcData, png.data(), png.size());
    scene->mNumTextures = 1;
    scene->mTextures = new aiTexture* [1] { embedded };
  }
  return scene;
}

// Returns an empty string on success and an error message otherwise.
std::string ExportFigure(const aiScene& scene, const std::string& format,
                         const std::filesystem::path& path) {
  Assimp::Exporter exporter;
  if (exporter.Export(&scene, format, path.string()) != AI_SUCCESS)
    return exporter.GetErrorString();
  // An external texture is only a name in the material, so the image is written next to the model,
  // where a relative path finds it. Embedded textures don't match the name and are passed over.
  for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
    aiString texture;
    if (scene.mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS &&
        std::string(texture.C_Str()) == kExternalTexture) {
      const std::vector<unsigned char> png = SkinPng();
      const std::filesystem::path target = path.parent_path() / kExternalTexture;
      std::ofstream file(target, std::ios::binary);
      file.write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
      // A file that could not be opened also leaves the stream in a failed state, so this check
      // covers that too.
      if (!file) return "cannot write " + target.string();
    }
  }
  return {};
}

// Each box has 8 vertices, so the plain figure has 23 * 8 = 184. The extra ones round up to whole
// triangles as in Cape: 4 count as 6.
std::size_t FigureVertexCount(const FigureOptions& options) {
  const std::size_t boxes = kFirstHelper + (options.hatOnHead ? 1 : 0);
  return 8 * boxes + (options.extraVertices + 2) / 3 * 3;
}

// Each box has 12 triangles, giving 276 without a hat and 288 with one, plus one for each three
// extra vertices or part of three.
std::size_t FigureTriangleCount(const FigureOptions& options) {
  const std::size_t boxes = kFirstHelper + (options.hatOnHead ? 1 : 0);
  return 12 * boxes + (options.extraVertices + 2) / 3;
}
