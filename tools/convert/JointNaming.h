#pragma once
// Finding the joints of a rig from its bones' names. Common schemes name bones after the limb
// ("mixamorig:LeftForeArm", "Bip01 L UpperArm", "upperarm_l", "DEF-thigh.L") or after the joint
// where it starts ("B_Knee_Left", "ElbowLeft"); a name is read as a side and a body-part word, and
// the joints are then chosen along the tree (an elbow lies below its shoulder, and so on).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/convert/Joints.h"
#include "tools/convert/SourceScene.h"

namespace convert {

enum class Side { None, Left, Right };

// The body part a bone name speaks of. Shoulder, Hip and Leg are read by context: a "shoulder"
// is the collar bone when the same side has an upper-arm bone, else the upper arm itself; a
// sided "hip" is the thigh unless the side has a thigh bone; "leg" is the shin below a thigh
// bone, and the thigh above a shin-named one.
enum class BoneWord {
  Other,
  Helper,  // twist, roll, end, IK and other bones that are never joints
  Finger,
  Toe,
  Pelvis,
  Spine,
  Neck,
  Head,
  Clavicle,
  Shoulder,
  UpperArm,
  ForeArm,
  Hand,
  Hip,
  Thigh,
  Leg,
  Shin,
  Foot,
};

struct BoneNameReading {
  Side side = Side::None;
  BoneWord word = BoneWord::Other;

  bool operator==(const BoneNameReading&) const = default;
};

// Reads one bone name. prefixes are stripped from the front first (the first that matches);
// a namespace before the last ':' or '|' is always dropped.
BoneNameReading ReadBoneName(std::string_view name, std::span<const std::string> prefixes = {});

// The nodes that may stand for joints: the subtree of the lowest node above every weighted
// bone, without the nodes that only place meshes.
std::vector<bool> JointCandidates(const SourceScene& scene);

// Fills every joint that is still -1 from the names of the candidate nodes, keeping those already
// set (a user's mapping) and searching below them. Joints that cannot be found stay -1.
void FindJointsByName(const SourceScene& scene, std::span<const std::string> prefixes,
                      JointNodes& joints);

// What is wrong with a set of joints as a tree: a node used for two joints, an elbow that does
// not hang below its shoulder (likewise hand, knee, foot), or a joint above the torso. One
// message a fault; empty when the set is sound.
std::vector<std::string> CheckJointTree(const SourceScene& scene, const JointNodes& joints);

}  // namespace convert
