/*
 * Reads the names of the candidate nodes into a side and a body-part word, then picks joints by
 * searching those readings along the tree. Limbs come first, because the torso is found from where
 * the arms and the legs part; the neck and head are then searched below the torso. Joints set
 * beforehand stay and serve as starting points for the searches below them. CheckJointTree stands
 * apart: it judges a finished set, found or mapped, and changes nothing.
 */
#include "tools/convert/JointNaming.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace convert {

namespace {

// The casts matter in these helpers: the cctype functions are undefined for negative values, and a
// UTF-8 byte above 0x7F can be negative as a char.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Words of a name: split at anything but letters and digits, at a lower-to-upper step
// ("LeftArm"), before the last capital of a run that goes on in lower case ("LHip" -> L, Hip),
// and between letters and digits ("Spine1"); lower case.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) words.push_back(Lower(std::move(current)));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsAlnum(c)) {
      flush();
      continue;
    }
    if (!current.empty()) {
      const char previous = current.back();
      // Tells "LHip", split before the H, from "IK", which stays one word because nothing in lower
      // case follows the K.
      const bool nextIsLower = i + 1 < text.size() && IsLower(text[i + 1]);
      if ((IsLower(previous) && IsUpper(c)) || (IsDigit(previous) != IsDigit(c)) ||
          (IsUpper(previous) && IsUpper(c) && nextIsLower)) {
        flush();
      }
    }
    current += c;
  }
  flush();
  return words;
}

bool OneOf(const std::string& word, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool AnyWordOf(const std::vector<std::string>& words,
               std::initializer_list<std::string_view> list) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& word) { return OneOf(word, list); });
}

bool Contains(const std::string& text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return text.find(part) != std::string::npos; });
}

// Words that name rigs, tools and conventions rather than body parts.
bool IsNoise(const std::string& word) {
  // Words parts letters from digits, so a number is a word of its own and the all_of test drops
  // it: "Bip01 Spine1" leaves only "spine".
  return OneOf(word,
               {"b",        "bip", "biped", "mixamorig", "def",  "org",       "jnt",  "joint",
                "bone",     "bn",  "j",     "cc",        "base", "character", "char", "armature",
                "skeleton", "sk",  "rig",   "deform",    "bind", "root",      "xn",   "skel"}) ||
         std::all_of(word.begin(), word.end(), IsDigit);
}

Side SideOf(const std::vector<std::string>& words) {
  const bool left = AnyWordOf(words, {"left", "l"});
  const bool right = AnyWordOf(words, {"right", "r"});
  if (left == right) return Side::None;
  return left ? Side::Left : Side::Right;
}

// Helper, finger and toe words decide wherever they stand in the name, so they are tested before
// the limb names: "LeftHandThumb1" is a finger and not a hand, "LeftForeArmTwist" a helper and not
// a forearm.
BoneWord WordOf(const std::vector<std::string>& words, Side side) {
  if (AnyWordOf(words, {"twist",  "roll",   "bend", "end",     "nub",  "helper", "ik",
                        "pole",   "target", "ctrl", "control", "null", "dummy",  "socket",
                        "attach", "weapon", "prop", "mch",     "tgt",  "tip",    "corrective"})) {
    return BoneWord::Helper;
  }
  if (AnyWordOf(words, {"finger", "fingers", "thumb", "index", "middle", "ring", "pinky", "pinkie",
                        "little", "metacarpal", "carpal"})) {
    return BoneWord::Finger;
  }
  if (AnyWordOf(words, {"toe", "toes", "toebase", "ball"})) return BoneWord::Toe;

  // The words left after noise and side are joined without a gap, so "Upper_Arm.L", "LeftUpperArm"
  // and "upperarm_l" all give "upperarm".
  std::string core;
  for (const std::string& word : words) {
    if (!IsNoise(word) && !OneOf(word, {"left", "l", "right", "r"})) core += word;
  }
  struct Exact {
    std::initializer_list<std::string_view> cores;
    BoneWord word;
  };
  // These must match the whole core, or "arm" would also catch "forearm". An extra word therefore
  // ends in Other: "LeftArmPad" gives "armpad".
  const Exact exact[] = {
      {{"upperarm", "arm", "uparm", "shldr", "humerus"}, BoneWord::UpperArm},
      {{"shoulder"}, BoneWord::Shoulder},
      {{"clavicle", "collar", "collarbone", "clav"}, BoneWord::Clavicle},
      {{"forearm", "lowerarm", "loarm", "elbow", "ulna"}, BoneWord::ForeArm},
      {{"hand", "wrist"}, BoneWord::Hand},
      {{"upleg", "upperleg", "thigh", "femur", "uleg"}, BoneWord::Thigh},
      {{"leg"}, BoneWord::Leg},
      {{"lowerleg", "loleg", "calf", "shin", "knee", "tibia"}, BoneWord::Shin},
      {{"foot", "ankle"}, BoneWord::Foot},
      {{"head"}, BoneWord::Head},
  };
  for (const Exact& entry : exact) {
    if (OneOf(core, entry.cores)) return entry.word;
  }
  // The side decides here: "hip" alone is the centre of the body, "hip_l" the start of a leg.
  if (core == "hip") return side == Side::None ? BoneWord::Pelvis : BoneWord::Hip;
  if (Contains(core, {"pelvis", "hips"})) return BoneWord::Pelvis;
  // Trunk bones are matched by a part of the core, since they carry extra words more freely:
  // "UpperChest" and "LowerBack" both count as spine.
  if (Contains(core, {"spine", "chest", "torso", "back", "abdomen", "waist", "belly", "lumbar",
                      "thorax"})) {
    return BoneWord::Spine;
  }
  if (Contains(core, {"neck"})) return BoneWord::Neck;
  return BoneWord::Other;
}

// The candidates' readings, and searches over them.
class JointSearch {
 public:
  JointSearch(const SourceScene& scene, std::span<const std::string> prefixes)
      : scene_(scene), candidates_(JointCandidates(scene)) {
    readings_.resize(scene.nodes.size());
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
      if (candidates_[i]) readings_[i] = ReadBoneName(scene.nodes[i].name, prefixes);
    }
  }

  // The shallowest candidate with one of the words on the side, strictly below `below` when it
  // is set; the first in file order among equals. -1 when there is none.
  int Shallowest(std::initializer_list<BoneWord> words, Side side, int below = -1) const {
    int best = -1;
    int bestDepth = 0;
    for (std::size_t i = 0; i < readings_.size(); ++i) {
      const int node = static_cast<int>(i);
      // Side::None is no wildcard; it finds only names without a side.
      if (!candidates_[i] || readings_[i].side != side) continue;
      if (std::find(words.begin(), words.end(), readings_[i].word) == words.end()) continue;
      // The node itself is ruled out separately, so the search stays strictly below however
      // IsAncestor treats a node and itself.
      if (below >= 0 && (node == below || !scene_.IsAncestor(below, node))) continue;
      const int depth = scene_.Depth(node);
      if (best < 0 || depth < bestDepth) {
        best = node;
        bestDepth = depth;
      }
    }
    return best;
  }

  // The first word that finds a node, in the order given.
  int FirstFound(std::initializer_list<BoneWord> words, Side side, int below = -1) const {
    // Here the order of the words decides, where Shallowest with several words would let depth
    // decide. With "LeftShoulder" above "LeftArm", {UpperArm, Shoulder} gives LeftArm although it
    // lies deeper.
    for (BoneWord word : words) {
      const int node = Shallowest({word}, side, below);
      if (node >= 0) return node;
    }
    return -1;
  }

  // Other for a node that is no candidate, as its name was not read. The node must be a valid
  // index, not -1.
  BoneWord WordAt(int node) const { return readings_[static_cast<std::size_t>(node)].word; }

 private:
  // A reference, so the scene must outlive the search.
  const SourceScene& scene_;
  std::vector<bool> candidates_;
  std::vector<BoneNameReading> readings_;
};

struct LimbJoints {
  Joint shoulder, elbow, hand, hip, knee, foot;
};

// Works outwards from the body, each search starting below the joint just settled, so the order of
// the calls matters. A missing elbow or knee is bridged by searching below the shoulder or hip
// instead. When that is missing too, the limit is -1 and the whole tree is searched for the side.
void FindLimbs(const JointSearch& search, Side side, const LimbJoints& limb, JointNodes& joints) {
  const auto fill = [&](Joint joint, int node) {
    if (joints[joint] < 0) joints[joint] = node;
  };
  fill(limb.shoulder, search.FirstFound({BoneWord::UpperArm, BoneWord::Shoulder}, side));
  fill(limb.elbow, search.Shallowest({BoneWord::ForeArm}, side, joints[limb.shoulder]));
  fill(limb.hand,
       search.Shallowest({BoneWord::Hand}, side,
                         joints[limb.elbow] >= 0 ? joints[limb.elbow] : joints[limb.shoulder]));
  int thigh = search.FirstFound({BoneWord::Thigh, BoneWord::Hip}, side);
  if (thigh < 0) {
    // A plain "leg" is the thigh only when a shin-named bone hangs below it.
    const int leg = search.Shallowest({BoneWord::Leg}, side);
    if (leg >= 0 && search.Shallowest({BoneWord::Shin}, side, leg) >= 0) thigh = leg;
  }
  fill(limb.hip, thigh);
  // Searching strictly below the hip keeps a plain "leg" that became the thigh from being the knee
  // as well. "LeftUpLeg" over "LeftLeg" finds the knee through Leg, "leg_l" over "shin_l" through
  // Shin.
  fill(limb.knee, search.FirstFound({BoneWord::Shin, BoneWord::Leg}, side, joints[limb.hip]));
  fill(limb.foot, search.Shallowest({BoneWord::Foot}, side,
                                    joints[limb.knee] >= 0 ? joints[limb.knee] : joints[limb.hip]));
}

// A missing node (-1) yields the other one, so a single shoulder can stand for both and a loop can
// gather nodes starting from -1. Otherwise a's parents are climbed until one also lies above b; -1
// when none does.
int LowestCommonAncestor(const SourceScene& scene, int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  for (int n = a; n >= 0; n = scene.nodes[static_cast<std::size_t>(n)].parent) {
    if (scene.IsAncestor(n, b)) return n;
  }
  return -1;
}

// The torso is the first spine bone on the way from where the legs and arms part to where the
// arms part; without a spine-named bone there, the first bone on that way.
int FindTorso(const SourceScene& scene, const JointSearch& search, const JointNodes& joints) {
  const int arms =
      LowestCommonAncestor(scene, joints[Joint::LeftShoulder], joints[Joint::RightShoulder]);
  const int legs = LowestCommonAncestor(scene, joints[Joint::LeftHip], joints[Joint::RightHip]);
  // With one end unknown there is no way to walk, so the shallowest spine-named bone has to do;
  // this may be -1 too.
  if (arms < 0 || legs < 0) return search.Shallowest({BoneWord::Spine}, Side::None);
  const int base = LowestCommonAncestor(scene, arms, legs);
  // The arms part at or above the place where the legs do, so no bone lies between.
  if (base == arms) return arms;
  std::vector<int> way;  // from arms up to just below base
  for (int n = arms; n >= 0 && n != base; n = scene.nodes[static_cast<std::size_t>(n)].parent) {
    way.push_back(n);
  }
  // The way was gathered from the top down to the hips, so it is read backwards. For Hips > Spine
  // > Spine1 with the arms on Spine1 it holds Spine1, Spine, and Spine is met first.
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    if (search.WordAt(*it) == BoneWord::Spine) return *it;
  }
  return way.empty() ? base : way.back();
}

}  // namespace

BoneNameReading ReadBoneName(std::string_view name, std::span<const std::string> prefixes) {
  for (const std::string& prefix : prefixes) {
    if (!prefix.empty() && name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  // Cutting at the last separator drops nested namespaces at once: "Armature|mixamorig:LeftArm"
  // becomes "LeftArm".
  const std::size_t separator = name.find_last_of(":|");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  const std::vector<std::string> words = Words(name);
  BoneNameReading reading;
  reading.side = SideOf(words);
  reading.word = WordOf(words, reading.side);
  // Assimp splits FBX pivots into extra nodes with this marker in their names.
  // "Spine_$AssimpFbx$_Translation" would otherwise read as Spine and, lying above the real bone,
  // win as the shallower one.
  if (name.find("$AssimpFbx$") != std::string_view::npos) reading.word = BoneWord::Helper;
  return reading;
}

std::vector<bool> JointCandidates(const SourceScene& scene) {
  std::vector<bool> candidates(scene.nodes.size(), false);
  int top = -1;
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    if (scene.nodes[i].isBone) top = LowestCommonAncestor(scene, top, static_cast<int>(i));
  }
  if (top < 0) return candidates;
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    const SourceNode& node = scene.nodes[i];
    // Being a weighted bone outweighs holding a mesh. Nodes without weights count as well, since a
    // joint may move only its children.
    candidates[i] = scene.IsAncestor(top, static_cast<int>(i)) && (node.isBone || !node.holdsMesh);
  }
  return candidates;
}

void FindJointsByName(const SourceScene& scene, std::span<const std::string> prefixes,
                      JointNodes& joints) {
  const JointSearch search(scene, prefixes);
  FindLimbs(search, Side::Left,
            {Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand, Joint::LeftHip,
             Joint::LeftKnee, Joint::LeftFoot},
            joints);
  FindLimbs(search, Side::Right,
            {Joint::RightShoulder, Joint::RightElbow, Joint::RightHand, Joint::RightHip,
             Joint::RightKnee, Joint::RightFoot},
            joints);
  if (joints[Joint::Torso] < 0) joints[Joint::Torso] = FindTorso(scene, search, joints);
  const int torso = joints[Joint::Torso];
  if (joints[Joint::Neck] < 0 && torso >= 0) {
    joints[Joint::Neck] = search.Shallowest({BoneWord::Neck}, Side::None, torso);
  }
  if (joints[Joint::Head] < 0) {
    const int below = joints[Joint::Neck] >= 0 ? joints[Joint::Neck] : torso;
    // Without a neck or torso the head stays unset; passing -1 on would search the whole tree
    // instead.
    if (below >= 0) joints[Joint::Head] = search.Shallowest({BoneWord::Head}, Side::None, below);
  }
}

std::vector<std::string> CheckJointTree(const SourceScene& scene, const JointNodes& joints) {
  std::vector<std::string> faults;
  // Looks up the node's name, so it may only be called for a joint that is set.
  const auto named = [&](Joint joint) {
    return std::string(JointBoneName(joint)) + " ('" +
           scene.nodes[static_cast<std::size_t>(joints[joint])].name + "')";
  };
  for (std::size_t a = 0; a < kAllJoints.size(); ++a) {
    for (std::size_t b = a + 1; b < kAllJoints.size(); ++b) {
      const Joint first = kAllJoints[a], second = kAllJoints[b];
      if (joints[first] >= 0 && joints[first] == joints[second]) {
        faults.push_back(std::string(JointBoneName(first)) + " and " +
                         std::string(JointBoneName(second)) + " are both '" +
                         scene.nodes[static_cast<std::size_t>(joints[first])].name + "'");
      }
    }
  }
  const std::pair<Joint, Joint> chains[] = {
      {Joint::LeftShoulder, Joint::LeftElbow},
      {Joint::LeftElbow, Joint::LeftHand},
      {Joint::RightShoulder, Joint::RightElbow},
      {Joint::RightElbow, Joint::RightHand},
      {Joint::LeftHip, Joint::LeftKnee},
      {Joint::LeftKnee, Joint::LeftFoot},
      {Joint::RightHip, Joint::RightKnee},
      {Joint::RightKnee, Joint::RightFoot},
      {Joint::Neck, Joint::Head},
  };
  for (const auto& [upper, lower] : chains) {
    // A node shared by both ends was already reported by the loop over pairs, and a missing joint
    // is no fault here.
    if (joints[upper] < 0 || joints[lower] < 0 || joints[upper] == joints[lower]) continue;
    if (!scene.IsAncestor(joints[upper], joints[lower])) {
      faults.push_back(named(lower) + " does not hang below " + named(upper));
    }
  }
  const int torso = joints[Joint::Torso];
  if (torso >= 0) {
    for (Joint joint : kAllJoints) {
      if (joint == Joint::Torso || joints[joint] < 0 || joints[joint] == torso) continue;
      if (scene.IsAncestor(joints[joint], torso)) {
        faults.push_back(named(joint) + " lies above " + named(Joint::Torso) + " in the tree");
      }
    }
  }
  return faults;
}

}  // namespace convert
