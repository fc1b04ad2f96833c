// Reading bone names, finding the joints along a rig's tree, and the user's mapping file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/convert/JointMap.h"
#include "tools/convert/JointNaming.h"

namespace {

using namespace convert;

// One bone of a test tree, written as its own name and its parent's name. TreeOf turns a list of
// these into the node indices and child lists that the joint search walks. The parent is looked up
// by name, so the names in one list should differ from one another.
struct NodeSpec {
  std::string name;
  std::string parent;  // empty for the root
};

// A scene of bone nodes only, in the given order (parents first).
SourceScene TreeOf(const std::vector<NodeSpec>& specs) {
  SourceScene scene;
  for (const NodeSpec& spec : specs) {
    SourceNode node;
    node.name = spec.name;
    node.isBone = true;
    // An empty parent gives -1, which marks the root here. Otherwise the lookup sees just the
    // nodes pushed so far, which is why a parent has to be listed before its children.
    node.parent = spec.parent.empty() ? -1 : scene.FindNode(spec.parent);
    // The size before the push is the index this node is about to get. For {"Hips", ""}, {"Spine",
    // "Hips"} the second pass computes 1, so the children of Hips become {1}.
    const int index = static_cast<int>(scene.nodes.size());
    // The root has no list to join, and the check keeps its -1 from being cast to a huge unsigned
    // index.
    if (node.parent >= 0)
      scene.nodes[static_cast<std::size_t>(node.parent)].children.push_back(index);
    // The node goes in with no children of its own; they are added to the stored copy when later
    // specs name it as their parent.
    scene.nodes.push_back(node);
  }
  return scene;
}

// Turns node indices back into bone names, so that a result can be compared with an expected map
// and a mismatch prints readable names. A joint without a node gets no entry at all, which lets a
// test see the difference between unfound and wrongly found.
std::map<Joint, std::string> FoundJoints(const SourceScene& scene, const JointNodes& joints) {
  std::map<Joint, std::string> found;
  for (Joint joint : kAllJoints) {
    // Index 0 is a real node, the first in the scene, so the test for a found joint is "not
    // negative" rather than "not zero".
    if (joints[joint] >= 0)
      found[joint] = scene.nodes[static_cast<std::size_t>(joints[joint])].name;
  }
  return found;
}

// Runs the search with no joint given beforehand, so that what it returns comes from names and
// tree alone. Tests that preset a joint call FindJointsByName themselves, because it reads and
// fills the same JointNodes.
std::map<Joint, std::string> FindAll(const SourceScene& scene,
                                     const std::vector<std::string>& prefixes = {}) {
  JointNodes joints;
  FindJointsByName(scene, prefixes, joints);
  return FoundJoints(scene, joints);
}

// A humanoid tree in one naming scheme, and the joints that must be found in it.
struct Rig {
  // Shown by SCOPED_TRACE, so a failure tells which scheme it belongs to.
  const char* name;
  // Passed to TreeOf, so parents come before their children here too.
  std::vector<NodeSpec> nodes;
  // The complete result, not a sample: a joint left out here must stay unfound. The joint-named
  // rig, for instance, has no bone for the head, the right hand or the right foot, and its map has
  // no entry for them.
  std::map<Joint, std::string> expected;
};

// The same word can mean different joints in different rigs, and these trees pin down how that is
// settled. In mixamo and CMU, LeftShoulder has LeftArm below it, so the shoulder joint is LeftArm;
// in the joint-named rig the elbow hangs straight from B_Shoulder_Left, so that bone is the joint
// itself. The torso is the lowest of several spine bones: Spine rather than Spine1 in mixamo, and
// LowerBack rather than Spine in CMU.
std::vector<Rig> Rigs() {
  return {
      {"mixamo",
       {{"mixamorig:Hips", ""},
        {"mixamorig:Spine", "mixamorig:Hips"},
        {"mixamorig:Spine1", "mixamorig:Spine"},
        {"mixamorig:Spine2", "mixamorig:Spine1"},
        {"mixamorig:Neck", "mixamorig:Spine2"},
        {"mixamorig:Head", "mixamorig:Neck"},
        {"mixamorig:HeadTop_End", "mixamorig:Head"},
        {"mixamorig:LeftShoulder", "mixamorig:Spine2"},
        {"mixamorig:LeftArm", "mixamorig:LeftShoulder"},
        {"mixamorig:LeftForeArm", "mixamorig:LeftArm"},
        {"mixamorig:LeftHand", "mixamorig:LeftForeArm"},
        {"mixamorig:LeftHandIndex1", "mixamorig:LeftHand"},
        {"mixamorig:RightShoulder", "mixamorig:Spine2"},
        {"mixamorig:RightArm", "mixamorig:RightShoulder"},
        {"mixamorig:RightForeArm", "mixamorig:RightArm"},
        {"mixamorig:RightHand", "mixamorig:RightForeArm"},
        {"mixamorig:LeftUpLeg", "mixamorig:Hips"},
        {"mixamorig:LeftLeg", "mixamorig:LeftUpLeg"},
        {"mixamorig:LeftFoot", "mixamorig:LeftLeg"},
        {"mixamorig:LeftToeBase", "mixamorig:LeftFoot"},
        {"mixamorig:RightUpLeg", "mixamorig:Hips"},
        {"mixamorig:RightLeg", "mixamorig:RightUpLeg"},
        {"mixamorig:RightFoot", "mixamorig:RightLeg"}},
       {{Joint::Torso, "mixamorig:Spine"},
        {Joint::Neck, "mixamorig:Neck"},
        {Joint::Head, "mixamorig:Head"},
        {Joint::LeftShoulder, "mixamorig:LeftArm"},
        {Joint::LeftElbow, "mixamorig:LeftForeArm"},
        {Joint::LeftHand, "mixamorig:LeftHand"},
        {Joint::RightShoulder, "mixamorig:RightArm"},
        {Joint::RightElbow, "mixamorig:RightForeArm"},
        {Joint::RightHand, "mixamorig:RightHand"},
        {Joint::LeftHip, "mixamorig:LeftUpLeg"},
        {Joint::LeftKnee, "mixamorig:LeftLeg"},
        {Joint::LeftFoot, "mixamorig:LeftFoot"},
        {Joint::RightHip, "mixamorig:RightUpLeg"},
        {Joint::RightKnee, "mixamorig:RightLeg"},
        {Joint::RightFoot, "mixamorig:RightFoot"}}},
      // CMU's hip joints are short bones from the hips to the legs; its torso is LowerBack.
      {"CMU",
       {{"Hips", ""},
        {"LHipJoint", "Hips"},
        {"LeftUpLeg", "LHipJoint"},
        {"LeftLeg", "LeftUpLeg"},
        {"LeftFoot", "LeftLeg"},
        {"LeftToeBase", "LeftFoot"},
        {"RHipJoint", "Hips"},
        {"RightUpLeg", "RHipJoint"},
        {"RightLeg", "RightUpLeg"},
        {"RightFoot", "RightLeg"},
        {"LowerBack", "Hips"},
        {"Spine", "LowerBack"},
        {"Spine1", "Spine"},
        {"Neck", "Spine1"},
        {"Neck1", "Neck"},
        {"Head", "Neck1"},
        {"LeftShoulder", "Spine1"},
        {"LeftArm", "LeftShoulder"},
        {"LeftForeArm", "LeftArm"},
        {"LeftHand", "LeftForeArm"},
        {"LeftFingerBase", "LeftHand"},
        {"LThumb", "LeftHand"},
        {"RightShoulder", "Spine1"},
        {"RightArm", "RightShoulder"},
        {"RightForeArm", "RightArm"},
        {"RightHand", "RightForeArm"}},
       {{Joint::Torso, "LowerBack"},
        {Joint::Neck, "Neck"},
        {Joint::Head, "Head"},
        {Joint::LeftShoulder, "LeftArm"},
        {Joint::LeftElbow, "LeftForeArm"},
        {Joint::LeftHand, "LeftHand"},
        {Joint::RightShoulder, "RightArm"},
        {Joint::RightElbow, "RightForeArm"},
        {Joint::RightHand, "RightHand"},
        {Joint::LeftHip, "LeftUpLeg"},
        {Joint::LeftKnee, "LeftLeg"},
        {Joint::LeftFoot, "LeftFoot"},
        {Joint::RightHip, "RightUpLeg"},
        {Joint::RightKnee, "RightLeg"},
        {Joint::RightFoot, "RightFoot"}}},
      // Biped: the twist bones hang from the forearms and must not be taken for hands.
      {"Biped",
       {{"Bip01", ""},
        {"Bip01 Pelvis", "Bip01"},
        {"Bip01 Spine", "Bip01 Pelvis"},
        {"Bip01 Spine1", "Bip01 Spine"},
        {"Bip01 Neck", "Bip01 Spine1"},
        {"Bip01 Head", "Bip01 Neck"},
        {"Bip01 L Clavicle", "Bip01 Neck"},
        {"Bip01 L UpperArm", "Bip01 L Clavicle"},
        {"Bip01 L Forearm", "Bip01 L UpperArm"},
        {"Bip01 L ForeTwist", "Bip01 L Forearm"},
        {"Bip01 L Hand", "Bip01 L Forearm"},
        {"Bip01 R Clavicle", "Bip01 Neck"},
        {"Bip01 R UpperArm", "Bip01 R Clavicle"},
        {"Bip01 R Forearm", "Bip01 R UpperArm"},
        {"Bip01 R Hand", "Bip01 R Forearm"},
        {"Bip01 L Thigh", "Bip01 Pelvis"},
        {"Bip01 L Calf", "Bip01 L Thigh"},
        {"Bip01 L Foot", "Bip01 L Calf"},
        {"Bip01 L Toe0", "Bip01 L Foot"},
        {"Bip01 R Thigh", "Bip01 Pelvis"},
        {"Bip01 R Calf", "Bip01 R Thigh"},
        {"Bip01 R Foot", "Bip01 R Calf"}},
       {{Joint::Torso, "Bip01 Spine"},
        {Joint::Neck, "Bip01 Neck"},
        {Joint::Head, "Bip01 Head"},
        {Joint::LeftShoulder, "Bip01 L UpperArm"},
        {Joint::LeftElbow, "Bip01 L Forearm"},
        {Joint::LeftHand, "Bip01 L Hand"},
        {Joint::RightShoulder, "Bip01 R UpperArm"},
        {Joint::RightElbow, "Bip01 R Forearm"},
        {Joint::RightHand, "Bip01 R Hand"},
        {Joint::LeftHip, "Bip01 L Thigh"},
        {Joint::LeftKnee, "Bip01 L Calf"},
        {Joint::LeftFoot, "Bip01 L Foot"},
        {Joint::RightHip, "Bip01 R Thigh"},
        {Joint::RightKnee, "Bip01 R Calf"},
        {Joint::RightFoot, "Bip01 R Foot"}}},
      // Named after joints: a sided "hip" is the thigh, a "shoulder" the upper arm.
      {"joint-named",
       {{"B_Pelvis", ""},
        {"B_Spine", "B_Pelvis"},
        {"B_Neck", "B_Spine"},
        {"B_Shoulder_Left", "B_Spine"},
        {"B_Elbow_Left", "B_Shoulder_Left"},
        {"B_Wrist_Left", "B_Elbow_Left"},
        {"B_Shoulder_Right", "B_Spine"},
        {"B_Elbow_Right", "B_Shoulder_Right"},
        {"B_Hip_Left", "B_Pelvis"},
        {"B_Knee_Left", "B_Hip_Left"},
        {"B_Ankle_Left", "B_Knee_Left"},
        {"B_Hip_Right", "B_Pelvis"},
        {"B_Knee_Right", "B_Hip_Right"}},
       {{Joint::Torso, "B_Spine"},
        {Joint::Neck, "B_Neck"},
        {Joint::LeftShoulder, "B_Shoulder_Left"},
        {Joint::LeftElbow, "B_Elbow_Left"},
        {Joint::LeftHand, "B_Wrist_Left"},
        {Joint::RightShoulder, "B_Shoulder_Right"},
        {Joint::RightElbow, "B_Elbow_Right"},
        {Joint::LeftHip, "B_Hip_Left"},
        {Joint::LeftKnee, "B_Knee_Left"},
        {Joint::LeftFoot, "B_Ankle_Left"},
        {Joint::RightHip, "B_Hip_Right"},
        {Joint::RightKnee, "B_Knee_Right"}}},
      // Without a spine-named bone the torso is the first bone on the way up to the arms.
      {"no spine name",
       {{"root", ""},
        {"body", "root"},
        {"upperarm_l", "body"},
        {"lowerarm_l", "upperarm_l"},
        {"upperarm_r", "body"},
        {"lowerarm_r", "upperarm_r"},
        {"thigh_l", "root"},
        {"calf_l", "thigh_l"},
        {"thigh_r", "root"},
        {"calf_r", "thigh_r"}},
       {{Joint::Torso, "body"},
        {Joint::LeftShoulder, "upperarm_l"},
        {Joint::LeftElbow, "lowerarm_l"},
        {Joint::RightShoulder, "upperarm_r"},
        {Joint::RightElbow, "lowerarm_r"},
        {Joint::LeftHip, "thigh_l"},
        {Joint::LeftKnee, "calf_l"},
        {Joint::RightHip, "thigh_r"},
        {Joint::RightKnee, "calf_r"}}},
  };
}

}  // namespace

// Checks the reading of single names, with no tree to help. The reading is therefore a word, not
// yet a joint: LeftShoulder reads as Shoulder here, although the search over a whole mixamo tree
// gives the shoulder joint to LeftArm. A change to the word list can move joints in the rigs
// above, so both tests matter when a word is added.
TEST(ConvertNamingTest, ReadsSideAndBodyPartFromCommonSchemes) {
  const struct {
    const char* name;
    // None covers names without a side as well as names with both: LeftRightArm still reads as an
    // upper arm, but belongs to neither side.
    Side side;
    // Close words are kept apart on purpose of the expected values: RightLeg gives Leg, while
    // calf, shin and knee give Shin, and a sided hip gives Hip while plain Hips gives Pelvis.
    // Helper wins over a body part in the same name, as in upperarm_twist_01_l, and Other stands
    // for names with no known part.
    BoneWord word;
  } cases[] = {
      {"mixamorig:LeftArm", Side::Left, BoneWord::UpperArm},
      {"mixamorig:LeftForeArm", Side::Left, BoneWord::ForeArm},
      {"mixamorig:RightUpLeg", Side::Right, BoneWord::Thigh},
      {"mixamorig:RightLeg", Side::Right, BoneWord::Leg},
      {"mixamorig:LeftShoulder", Side::Left, BoneWord::Shoulder},
      {"mixamorig:LeftHandIndex1", Side::Left, BoneWord::Finger},
      {"mixamorig:LeftToeBase", Side::Left, BoneWord::Toe},
      {"mixamorig:HeadTop_End", Side::None, BoneWord::Helper},
      {"Bip01 L UpperArm", Side::Left, BoneWord::UpperArm},
      {"Bip01 R Forearm", Side::Right, BoneWord::ForeArm},
      {"Bip01 L Calf", Side::Left, BoneWord::Shin},
      {"Bip01 Pelvis", Side::None, BoneWord::Pelvis},
      {"Bip01 Spine1", Side::None, BoneWord::Spine},
      {"Bip01 L ForeTwist", Side::Left, BoneWord::Helper},
      {"upperarm_l", Side::Left, BoneWord::UpperArm},
      {"lowerarm_r", Side::Right, BoneWord::ForeArm},
      {"upperarm_twist_01_l", Side::Left, BoneWord::Helper},
      {"calf_l", Side::Left, BoneWord::Shin},
      {"ball_r", Side::Right, BoneWord::Toe},
      {"spine_03", Side::None, BoneWord::Spine},
      {"B_Knee_Left", Side::Left, BoneWord::Shin},
      {"B_Hip_Right", Side::Right, BoneWord::Hip},
      {"B_Root_Pelvis_L", Side::Left, BoneWord::Pelvis},
      {"LHipJoint", Side::Left, BoneWord::Hip},
      {"lShldr", Side::Left, BoneWord::UpperArm},
      {"rForeArm", Side::Right, BoneWord::ForeArm},
      {"LowerBack", Side::None, BoneWord::Spine},
      {"Hips", Side::None, BoneWord::Pelvis},
      {"DEF-upper_arm.L", Side::Left, BoneWord::UpperArm},
      {"DEF-shin.R", Side::Right, BoneWord::Shin},
      {"ElbowLeft", Side::Left, BoneWord::ForeArm},
      {"Armature|hand.R", Side::Right, BoneWord::Hand},
      {"CC_Base_L_Thigh", Side::Left, BoneWord::Thigh},
      {"Character1_LeftArm", Side::Left, BoneWord::UpperArm},
      // Already converted models read back as their own joints.
      {"XN_SKEL_LEFT_SHOULDER", Side::Left, BoneWord::Shoulder},
      {"XN_SKEL_TORSO", Side::None, BoneWord::Spine},
      {"XN_SKEL_RIGHT_KNEE", Side::Right, BoneWord::Shin},
      // Names that must not be taken for joints.
      {"LeftRightArm", Side::None, BoneWord::UpperArm},
      {"Leg_IK_Target_L", Side::Left, BoneWord::Helper},
      {"Tail03", Side::None, BoneWord::Other},
      {"LeftArm_$AssimpFbx$_Rotation", Side::Left, BoneWord::Helper},
      {"", Side::None, BoneWord::Other},
  };
  for (const auto& c : cases) {
    // Puts the bone name into the failure message, since the loop reports the same source line for
    // each row.
    SCOPED_TRACE(c.name);
    // Side and word are compared as one value, so a right word on the wrong side fails as well.
    // EXPECT lets the loop go on, and one run shows all the names that a change has broken.
    EXPECT_EQ(ReadBoneName(c.name), (BoneNameReading{c.side, c.word}));
  }
}

TEST(ConvertNamingTest, StripsTheGivenPrefixesBeforeReading) {
  // Two prefixes, of which the next name uses the second, so stopping after the first entry of the
  // list would show up as a failure.
  const std::vector<std::string> prefixes{"Rig02_", "MyRig_"};
  // The reading without prefixes, for contrast: the side is still found, but the unknown words in
  // front leave the body part as Other. This shows that the UpperArm below comes from stripping
  // the prefix.
  EXPECT_EQ(ReadBoneName("MyRig_LeftArm"), (BoneNameReading{Side::Left, BoneWord::Other}));
  EXPECT_EQ(ReadBoneName("MyRig_LeftArm", prefixes),
            (BoneNameReading{Side::Left, BoneWord::UpperArm}));
  // The same list with a name that starts with its first entry, so both entries are seen to work.
  EXPECT_EQ(ReadBoneName("Rig02_RightLeg", prefixes),
            (BoneNameReading{Side::Right, BoneWord::Leg}));
  // Only at the front.
  EXPECT_EQ(ReadBoneName("LeftMyRig_Arm", prefixes),
            (BoneNameReading{Side::Left, BoneWord::Other}));
}

// Takes the rigs through the whole path: specs to scene, names to readings, readings and tree to
// joints.
TEST(ConvertNamingTest, FindsTheJointsOfEachSchemeAlongItsTree) {
  for (const Rig& rig : Rigs()) {
    SCOPED_TRACE(rig.name);
    const SourceScene scene = TreeOf(rig.nodes);
    // Comparing whole maps fails in both directions, for a joint that was missed and for one that
    // was found where the rig has none.
    EXPECT_EQ(FindAll(scene), rig.expected);
  }
}

TEST(ConvertNamingTest, JointsGivenByTheUserStayAndGuideTheSearchBelowThem) {
  // Two chains for the left arm; the user picks the second, and its forearm is found below it.
  const SourceScene scene = TreeOf({{"Hips", ""},
                                    {"Spine", "Hips"},
                                    {"LeftArm", "Spine"},
                                    {"LeftForeArm", "LeftArm"},
                                    {"LeftArmDeform", "Spine"},
                                    {"LeftForeArmDeform", "LeftArmDeform"}});
  JointNodes joints;
  // Set before the search, which takes the joints already present as given and looks for the rest.
  // LeftArm stands earlier in the tree and has the plainer name, so it is a tempting wrong answer
  // if the given joint were overwritten.
  joints[Joint::LeftShoulder] = scene.FindNode("LeftArmDeform");
  FindJointsByName(scene, {}, joints);
  // FoundJoints returns a fresh map, and operator[] on it yields an empty string for a joint that
  // is absent. An unfound joint thus fails as a mismatch of names.
  EXPECT_EQ(FoundJoints(scene, joints)[Joint::LeftShoulder], "LeftArmDeform");
  // LeftForeArm hangs below the other chain, so getting it here would mean that the elbow was
  // searched without regard to the chosen shoulder.
  EXPECT_EQ(FoundJoints(scene, joints)[Joint::LeftElbow], "LeftForeArmDeform");
}

TEST(ConvertNamingTest, LeavesJointsThatNothingNamesUnfound) {
  // A quadruped: no arms, no thighs, and so no torso between them either.
  const SourceScene scene = TreeOf({{"Root", ""},
                                    {"Spine_Back01", "Root"},
                                    {"HindLeg_L_01", "Spine_Back01"},
                                    {"HindLeg_L_02", "HindLeg_L_01"},
                                    {"Tail01", "Spine_Back01"}});
  // Held const, which rules out operator[] and its habit of inserting missing keys; the checks
  // below ask with count instead.
  const std::map<Joint, std::string> found = FindAll(scene);
  EXPECT_EQ(found.count(Joint::LeftShoulder), 0u);
  // The hind legs do carry a left side and a leg word, two bones deep, yet that must not be enough
  // to make a knee.
  EXPECT_EQ(found.count(Joint::LeftKnee), 0u);
  EXPECT_EQ(found.count(Joint::RightHip), 0u);
}

// Covers which nodes may become joints at all, before names play a part. The nodes are numbered in
// list order: 0 Scene, 1 Armature, 2 Hips, 3 Spine, 4 LeftArm, 5 Body.
TEST(ConvertNamingTest, OnlyNodesUnderTheWeightedBonesAreCandidates) {
  SourceScene scene = TreeOf({{"Scene", ""},
                              {"Armature", "Scene"},
                              {"Hips", "Armature"},
                              {"Spine", "Hips"},
                              {"LeftArm", "Scene"},
                              {"Body", "Hips"}});
  // TreeOf marks each node as a bone, so the plain nodes have to be unmarked by index. Reordering
  // the list above means changing these indices and the expected flags with it.
  scene.nodes[0].isBone = scene.nodes[1].isBone = false;
  scene.nodes[4].isBone = false;  // outside the skeleton
  scene.nodes[5].isBone = false;  // a node that places a mesh
  scene.nodes[5].holdsMesh = true;
  const std::vector<bool> candidates = JointCandidates(scene);
  // One flag per node in node order, which leaves 2 and 3, Hips and Spine. LeftArm is refused in
  // spite of its name, and Body in spite of hanging below Hips.
  EXPECT_EQ(candidates, (std::vector<bool>{false, false, true, true, false, false}));
}

// Checks the joints against the tree after they have been chosen, whether by search or by mapping.
// The scene is shared by the cases, which differ in the joints they assign.
TEST(ConvertNamingTest, ChecksThatTheJointsFormABody) {
  const SourceScene scene = TreeOf({{"Hips", ""},
                                    {"Spine", "Hips"},
                                    {"LeftArm", "Spine"},
                                    {"LeftForeArm", "LeftArm"},
                                    {"RightArm", "Spine"},
                                    {"LeftUpLeg", "Hips"}});
  // Builds a joint assignment from bone names, so the cases can be read without counting indices.
  // Joints not listed keep the default of JointNodes, and the sound case shows that leaving some
  // out is not a fault.
  const auto jointsWith = [&](std::initializer_list<std::pair<Joint, const char*>> entries) {
    JointNodes joints;
    for (const auto& [joint, name] : entries) joints[joint] = scene.FindNode(name);
    return joints;
  };
  const struct {
    const char* name;
    JointNodes joints;
    // The full messages in order, and an empty list when the joints are acceptable. Each message
    // gives the joint's name and the bone it was put on.
    std::vector<std::string> faults;
  } cases[] = {
      {"sound",
       jointsWith({{Joint::Torso, "Spine"},
                   {Joint::LeftShoulder, "LeftArm"},
                   {Joint::LeftElbow, "LeftForeArm"},
                   {Joint::LeftHip, "LeftUpLeg"}}),
       {}},
      {"elbow off the arm",
       jointsWith({{Joint::Torso, "Spine"},
                   {Joint::LeftShoulder, "LeftArm"},
                   {Joint::LeftElbow, "RightArm"}}),
       {"XN_SKEL_LEFT_ELBOW ('RightArm') does not hang below XN_SKEL_LEFT_SHOULDER ('LeftArm')"}},
      {"one bone twice",
       jointsWith({{Joint::Torso, "Spine"},
                   {Joint::LeftShoulder, "LeftArm"},
                   {Joint::RightShoulder, "LeftArm"}}),
       {"XN_SKEL_LEFT_SHOULDER and XN_SKEL_RIGHT_SHOULDER are both 'LeftArm'"}},
      {"joint above the torso",
       jointsWith({{Joint::Torso, "LeftForeArm"}, {Joint::LeftShoulder, "LeftArm"}}),
       {"XN_SKEL_LEFT_SHOULDER ('LeftArm') lies above XN_SKEL_TORSO ('LeftForeArm') in the tree"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, so a second message for the same mistake fails too. The elbow on
    // RightArm is still below Spine and not on a bone used twice, hence one fault and not two.
    EXPECT_EQ(CheckJointTree(scene, c.joints), c.faults);
  }
}

TEST(ConvertNamingTest, ParsesMappingFiles) {
  // Five lines that hold three mappings: a comment, a name with a space inside, a blank line, a
  // line with outer spaces and a Windows line ending, and a bone name that contains an equals
  // sign.
  const std::string text =
      "# joints of an odd rig\n"
      "XN_SKEL_TORSO = Chest Bone\n"
      "\n"
      "   XN_SKEL_LEFT_SHOULDER=arm.L  \r\n"
      "XN_SKEL_LEFT_ELBOW = a=b\n";
  std::vector<MappedJoint> map;
  std::string error;
  // ASSERT here and on the size, because the lines after them index into the map and would read
  // past its end if parsing had stopped early.
  ASSERT_TRUE(ParseJointMap(text, map, error)) << error;
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].joint, Joint::Torso);
  // The space inside the name stays; those around it are trimmed.
  EXPECT_EQ(map[0].bone, "Chest Bone");
  EXPECT_EQ(map[0].line, 2);
  EXPECT_EQ(map[1].joint, Joint::LeftShoulder);
  // Loses both trailing spaces and the carriage return. A name that kept the \r would match no
  // bone, and the message would hardly show why.
  EXPECT_EQ(map[1].bone, "arm.L");
  EXPECT_EQ(map[2].bone, "a=b");  // the first '=' splits
}

TEST(ConvertNamingTest, RefusesMalformedMappingFilesNamingTheLine) {
  const struct {
    const char* name;
    const char* text;
    // The exact message, since it is what the user has to find and mend the line with.
    const char* error;
  } cases[] = {
      {"no equals sign", "XN_SKEL_TORSO Spine\n", "line 1: expected 'XN_SKEL_NAME = source bone'"},
      {"unknown joint", "\nXN_SKEL_TAIL = Tail01\n",
       "line 2: 'XN_SKEL_TAIL' is not a joint name (XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, ...)"},
      {"case matters", "xn_skel_torso = Spine\n",
       "line 1: 'xn_skel_torso' is not a joint name (XN_SKEL_TORSO, XN_SKEL_LEFT_SHOULDER, ...)"},
      {"no bone", "XN_SKEL_TORSO =   \n", "line 1: XN_SKEL_TORSO names no source bone"},
      {"twice", "XN_SKEL_TORSO = Spine\n# again\nXN_SKEL_TORSO = Chest\n",
       "line 3: XN_SKEL_TORSO is mapped twice (first on line 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so an entry or a message left by the case before cannot make this one
    // pass.
    std::vector<MappedJoint> map;
    std::string error;
    EXPECT_FALSE(ParseJointMap(c.text, map, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ConvertNamingTest, AMappingToABoneTheModelLacksFails) {
  const SourceScene scene = TreeOf({{"Hips", ""}, {"Spine", "Hips"}});
  // The last field is the line in the mapping file. The 4 is set by hand and differs from the
  // entry's place in the list, which is second, so the message must take it from the entry.
  const std::vector<MappedJoint> map{{Joint::Torso, "Spine", 1}, {Joint::LeftHip, "Thigh.L", 4}};
  JointNodes joints;
  std::string error;
  // The first mapping is good and the second is not, so one missing bone is enough to refuse the
  // map as a whole.
  EXPECT_FALSE(ApplyJointMap(map, scene, joints, error));
  EXPECT_EQ(error, "line 4: the model has no bone named 'Thigh.L' (for XN_SKEL_LEFT_HIP)");
}
