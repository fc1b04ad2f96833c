#pragma once
// Small rigged characters for the converter's tests, built as assimp scenes and written with
// assimp's own exporters: a figure of boxes, one box a bone, on a humanoid skeleton whose bones
// are named after a chosen scheme, in a chosen pose, turned, scaled or mirrored as a test needs.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

// One name a bone of the figure; an empty name leaves that bone out, joining its box to its
// parent's.
struct FigureNames {
  std::string armature = "Armature";
  std::string hips, spine, chest, neck, head;
  std::string leftClavicle, leftUpperArm, leftForeArm, leftHand, leftFinger;
  std::string rightClavicle, rightUpperArm, rightForeArm, rightHand, rightFinger;
  std::string leftThigh, leftShin, leftFoot, leftToe;
  std::string rightThigh, rightShin, rightFoot, rightToe;
  std::string leftForeArmTwist, rightForeArmTwist;  // helpers below the forearms, when named
};

FigureNames MixamoNames();      // "mixamorig:Hips", "mixamorig:LeftArm", ...
FigureNames CmuNames();         // "Hips", "LowerBack", "LeftArm", "LeftUpLeg", "LeftLeg", ...
FigureNames BipedNames();       // "Bip01 Pelvis", "Bip01 L UpperArm", "Bip01 L Calf", ...
FigureNames UnrealNames();      // "pelvis", "upperarm_l", "lowerarm_l", "calf_l", ...
FigureNames JointNamedNames();  // "B_Hip_Left", "B_Knee_Left", "B_Elbow_Left", ...

enum class FigureTexture { None, External, Embedded };

struct FigureOptions {
  FigureNames names = MixamoNames();
  // How far the arms hang below the horizontal: 0 a T-pose, 45 an A-pose.
  double armsDownDegrees = 0.0;
  double elbowBendDegrees = 0.0;  // the forearms bend further down by this much
  double legsApartDegrees = 0.0;  // the legs spread outwards by this much
  // The figure is built in a right-handed frame, Y up, facing +Z with its own left at +X; the
  // root then turns it by yaw about Y, and by upAxisZ lays Y onto Z (as Z-up tools store it).
  double yawDegrees = 0.0;
  bool upAxisZ = false;
  bool mirrored = false;  // the root reflects X, as a left-handed source read without care would
  double scale = 1.0;     // metres by default; 100 for centimetres
  bool rotatedBones = false;      // the bones' own frames turned, positions unchanged
  bool skinned = true;            // false: no bones at all, the boxes only
  bool headAsSecondMesh = false;  // the head in a mesh of its own with a material of its own
  bool hatOnHead = false;  // a box on the head, weighted to nothing, placed by the head's node
  FigureTexture texture = FigureTexture::None;
  std::size_t extraVertices = 0;  // a cape of that many more vertices on the chest
};

// The scene; materials are a grey body (and a red head when headAsSecondMesh). The external
// texture is named "figure-skin.png"; the embedded one is a PNG inside the scene.
std::unique_ptr<aiScene> BuildFigure(const FigureOptions& options);

// Writes the scene with one of assimp's exporters ("glb2", "gltf2", "fbxa", "collada", "obj");
// an external texture is written beside it as a small PNG. Empty when it worked, else assimp's
// message.
std::string ExportFigure(const aiScene& scene, const std::string& format,
                         const std::filesystem::path& path);

// Vertices and triangles of a figure, as the converter must keep them.
std::size_t FigureVertexCount(const FigureOptions& options);
std::size_t FigureTriangleCount(const FigureOptions& options);
