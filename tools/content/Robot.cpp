// The left-hand dancers: a silver robot with orange joints and glowing cyan lamps, drawn in flat
// colours whose lit bands come from the faces' directions.
#include <cmath>

#include "tools/content/BodyKit.h"
#include "tools/content/Characters.h"

namespace content {

namespace {

const FlatMaterial kSteel{Hex(0xB9C6D3), 5, 0.0f};
const FlatMaterial kDarkSteel{Hex(0x505A6A), 4, 0.0f};
const FlatMaterial kOrange{Hex(0xF28A24), 4, 0.0f};
const FlatMaterial kVisor{Hex(0x121A26), 2, 0.0f};
const FlatMaterial kCyanLamp{Hex(0x6AF8FF), 1, 1.0f};
const FlatMaterial kRedLamp{Hex(0xFF3B4E), 1, 1.0f};
const FlatMaterial kYellowLamp{Hex(0xFFD84A), 1, 1.0f};
const FlatMaterial kGreenLamp{Hex(0x5CFF7A), 1, 1.0f};

// Only the left limbs are written down; the builder derives the right ones at -x. The Add
// functions below repeat many of these coordinates as literals, such as 24.5, 78 for the elbow
// ball, so moving a joint means moving its parts too, or they will turn about a point outside
// themselves.
JointLayout RobotJoints() {
  return SymmetricLayoutBuilder()
      .Centre(Joint::Torso, {0.0f, 57.0f, 0.0f})
      .Centre(Joint::Neck, {0.0f, 82.5f, 0.0f})
      .Centre(Joint::Head, {0.0f, 90.5f, 0.0f})
      .Left(Joint::LeftShoulder, {12.5f, 78.0f, 0.0f})
      .Left(Joint::LeftElbow, {24.5f, 78.0f, 0.0f})
      .Left(Joint::LeftHand, {34.5f, 78.0f, 0.0f})
      .Left(Joint::LeftHip, {7.0f, 48.0f, 0.0f})
      .Left(Joint::LeftKnee, {7.0f, 27.0f, 0.0f})
      .Left(Joint::LeftFoot, {7.0f, 6.0f, 0.0f})
      .Build();
}

// Alternating radii make a corrugated tube whose rings catch the light in bands.
Loft Bellows(Vec3 start, const Frame& frame, float length, float outer, float inner, int ribs,
             const SkinBones& skin, int segments) {
  // The profile has 2 * ribs + 1 open rings, with even ones at the inner radius and odd ones at
  // the outer, so both ends finish narrow. For the waist, with length 10 and 4 ribs, the rings are
  // 1.25 apart and run 5.6, 6.4, 5.6 and so on. The poles at distance 0 and at length share their
  // place with the end rings and close the tube with flat caps. ribs must be at least 1, since it
  // is a divisor.
  std::vector<Station> s;
  s.push_back(Round(0.0f, 0.0f, skin));
  for (int rib = 0; rib <= 2 * ribs; ++rib) {
    const float at = length * static_cast<float>(rib) / static_cast<float>(2 * ribs);
    s.push_back(Round(at, rib % 2 == 0 ? inner : outer, skin));
  }
  s.push_back(Round(length, 0.0f, skin));
  return ProfileLoft(start, frame, s, segments);
}

// Every part here hangs on the head bone alone, so the head moves as one rigid piece. The face
// looks toward -z, which is why the visor, eyes and grille have negative z.
void AddHead(CharacterBuilder& robot) {
  const SkinBones head = SkinBones::Of(Joint::Head);
  robot.AddFlat("head",
                RoundedBox({0.0f, 90.5f, 0.0f}, 6.0f, 6.6f, 6.0f, Upward(), head, 4.0f, 1.2f, 32),
                kSteel);
  robot.AddFlat("visor",
                RoundedBox({0.0f, 91.2f, -5.6f}, 0.8f, 5.4f, 2.0f, Upward(), head, 6.0f, 0.3f, 24),
                kVisor);
  // side is the sign of x: 1 gives the character's own left, -1 its right.
  for (float side : {1.0f, -1.0f}) {
    robot.AddFlat(
        "eye",
        Ellipsoid(Mirrored({2.4f, 91.2f, -6.35f}, side), 0.35f, 1.35f, 0.9f, Upward(), head, 16, 8),
        kCyanLamp);
    robot.AddFlat(
        "ear",
        Cylinder(Mirrored({6.2f, 90.5f, 0.0f}, side), Sideways(side), 1.6f, 2.0f, 1.7f, head, 12),
        kOrange);
  }
  // The slots step down and narrow toward the chin: y is 87.6, 86.85 and 86.1, with half widths
  // 2.6, 2.2 and 1.8. Each is 0.34 high, which leaves 0.41 between them.
  for (int slot = 0; slot < 3; ++slot) {
    const float y = 87.6f - 0.75f * static_cast<float>(slot);
    robot.AddFlat(
        "grille",
        Box({0.0f, y, -6.05f}, 0.2f, 2.6f - 0.4f * static_cast<float>(slot), 0.17f, Upward(), head),
        kDarkSteel);
  }
  robot.AddFlat("antenna", Cylinder({0.0f, 96.0f, 0.0f}, Upward(), 3.8f, 0.45f, 0.3f, head, 8),
                kDarkSteel);
  // The rod ends at 96 + 3.8 = 99.8 and the ball reaches down to 100.4 - 1.05 = 99.35, so the two
  // overlap and no gap shows.
  robot.AddFlat("antenna lamp", Ball({0.0f, 100.4f, 0.0f}, 1.05f, head, 12, 8), kRedLamp);
}

void AddBody(CharacterBuilder& robot) {
  const SkinBones torso = SkinBones::Of(Joint::Torso);
  // The chest widens toward the shoulders.
  std::vector<Station> chest;
  // Distances count up from y = 61.5. Two stations share distance 0, a pole and a full ring, which
  // makes a flat cap; the pair at distance 20 closes the top at y = 81.5 in the same way.
  chest.push_back(Oval(0.0f, 0.0f, 0.0f, torso));
  chest.push_back(Oval(0.0f, 4.6f, 8.2f, torso));
  chest.push_back(Oval(1.2f, 5.6f, 9.4f, torso));
  chest.push_back(Oval(10.0f, 6.3f, 11.0f, torso));
  chest.push_back(Oval(18.6f, 6.1f, 11.6f, torso));
  chest.push_back(Oval(20.0f, 5.0f, 10.2f, torso));
  chest.push_back(Oval(20.0f, 0.0f, 0.0f, torso));
  Loft chestLoft = ProfileLoft({0.0f, 61.5f, 0.0f}, Upward(), chest, 36);
  // ProfileLoft takes no squareness, so it is set on the finished loft before the mesh is made;
  // left alone, the chest would be a plain ellipse in section.
  chestLoft.squareness = 4.0f;
  robot.AddFlat("chest", chestLoft, kSteel);
  robot.AddFlat("chest panel",
                RoundedBox({0.0f, 72.8f, -5.9f}, 0.7f, 5.2f, 4.4f, Upward(), torso, 5.0f, 0.3f, 24),
                kDarkSteel);
  robot.AddFlat("heart lamp",
                Ellipsoid({0.0f, 74.6f, -6.6f}, 0.45f, 1.9f, 1.9f, Upward(), torso, 20, 10),
                kCyanLamp);
  // The array index picks both colour and place: x is -2.8, 0 and 2.8, so red sits on the robot's
  // own right and green on its left. The pointers refer to file constants, which outlive the call.
  const FlatMaterial* lamps[3] = {&kRedLamp, &kYellowLamp, &kGreenLamp};
  for (int lamp = 0; lamp < 3; ++lamp) {
    const float x = -2.8f + 2.8f * static_cast<float>(lamp);
    robot.AddFlat("lamp", Ellipsoid({x, 70.4f, -6.5f}, 0.35f, 0.75f, 0.75f, Upward(), torso, 12, 6),
                  *lamps[lamp]);
  }
  // The waist runs from y = 52 to 62 and so ends half a unit inside the chest. It is bound to the
  // torso like the belt and pelvis, so the ribs never bend and the trunk stays rigid.
  robot.AddFlat("waist", Bellows({0.0f, 52.0f, 0.0f}, Upward(), 10.0f, 6.4f, 5.6f, 4, torso, 20),
                kDarkSteel);
  robot.AddFlat("belt",
                RoundedBox({0.0f, 53.6f, 0.0f}, 6.2f, 9.4f, 1.0f, Upward(), torso, 4.0f, 0.3f, 32),
                kOrange);
  robot.AddFlat("pelvis",
                RoundedBox({0.0f, 48.6f, 0.0f}, 5.6f, 9.6f, 4.4f, Upward(), torso, 3.5f, 1.2f, 32),
                kSteel);
  // Starting at 80.5, one unit below the top of the chest, keeps the neck's lower end hidden. It
  // follows the neck bone, not the torso.
  robot.AddFlat(
      "neck",
      Bellows({0.0f, 80.5f, 0.0f}, Upward(), 5.5f, 2.6f, 2.2f, 3, SkinBones::Of(Joint::Neck), 14),
      kDarkSteel);
}

// Coordinates are given for the left arm, stretched along +x in the T-pose; side picks both the
// mirrored place and the matching bone. Each part follows a single bone with no blending, so the
// balls centred on shoulder and elbow cover the joins: a ball turning about its own centre stays
// where it is.
void AddArm(CharacterBuilder& robot, float side) {
  const SkinBones shoulder = SkinBones::Of(Twin(Joint::LeftShoulder, side));
  const SkinBones elbow = SkinBones::Of(Twin(Joint::LeftElbow, side));
  const SkinBones hand = SkinBones::Of(Twin(Joint::LeftHand, side));
  robot.AddFlat("shoulder", Ball(Mirrored({12.5f, 78.0f, 0.0f}, side), 4.3f, shoulder, 16, 10),
                kOrange);
  robot.AddFlat("upper arm",
                Cylinder(Mirrored({14.0f, 78.0f, 0.0f}, side), Sideways(side), 9.5f, 2.8f, 2.5f,
                         shoulder, 12),
                kSteel);
  robot.AddFlat("elbow", Ball(Mirrored({24.5f, 78.0f, 0.0f}, side), 2.9f, elbow, 14, 8),
                kDarkSteel);
  Loft forearm =
      Cylinder(Mirrored({25.8f, 78.0f, 0.0f}, side), Sideways(side), 8.2f, 3.3f, 2.7f, elbow, 16);
  forearm.squareness = 3.0f;
  robot.AddFlat("forearm", forearm, kSteel);
  // The cuff lies over the end of the forearm and must share the elbow bone with it, or it would
  // swing with the hand.
  robot.AddFlat(
      "cuff",
      Cylinder(Mirrored({31.6f, 78.0f, 0.0f}, side), Sideways(side), 1.4f, 3.0f, 2.9f, elbow, 16),
      kOrange);
  robot.AddFlat("palm",
                RoundedBox(Mirrored({36.2f, 78.0f, 0.0f}, side), 2.1f, 1.3f, 2.1f, Sideways(side),
                           hand, 4.0f, 0.5f, 16),
                kDarkSteel);
  // finger is the sign of z, apart from side, which mirrors x, so each hand gets both fingers.
  for (float finger : {-1.0f, 1.0f}) {
    robot.AddFlat("finger",
                  RoundedBox(Mirrored({39.6f, 78.0f, 1.15f * finger}, side), 0.65f, 0.75f, 1.5f,
                             Sideways(side), hand, 3.0f, 0.3f, 12),
                  kSteel);
  }
}

// Works like the arm, with hip, knee and foot bones and the limbs running down from the hip. The
// thigh ends at 46 - 16.5 = 29.5, inside the knee ball, whose top is at 30.7.
void AddLeg(CharacterBuilder& robot, float side) {
  const SkinBones hip = SkinBones::Of(Twin(Joint::LeftHip, side));
  const SkinBones knee = SkinBones::Of(Twin(Joint::LeftKnee, side));
  const SkinBones foot = SkinBones::Of(Twin(Joint::LeftFoot, side));
  robot.AddFlat("hip", Ball(Mirrored({7.0f, 48.0f, 0.0f}, side), 4.0f, hip, 16, 10), kDarkSteel);
  robot.AddFlat(
      "thigh",
      Cylinder(Mirrored({7.0f, 46.0f, 0.0f}, side), Downward(), 16.5f, 3.6f, 3.2f, hip, 12),
      kSteel);
  robot.AddFlat("knee", Ball(Mirrored({7.0f, 27.0f, 0.0f}, side), 3.7f, knee, 16, 10), kOrange);
  std::vector<Station> shin;
  // Distances run downward from y = 25, so the last ring lies at 25 - 17 = 8, just below the top
  // of the ankle ball at 8.4. The doubled stations at 0 and 17 are flat caps again.
  shin.push_back(Oval(0.0f, 0.0f, 0.0f, knee));
  shin.push_back(Oval(0.0f, 3.6f, 3.3f, knee));
  shin.push_back(Oval(1.0f, 4.4f, 3.8f, knee, 0.3f));
  shin.push_back(Oval(14.0f, 3.8f, 3.4f, knee, 0.2f));
  shin.push_back(Oval(17.0f, 3.2f, 3.0f, knee));
  shin.push_back(Oval(17.0f, 0.0f, 0.0f, knee));
  Loft shinLoft = ProfileLoft(Mirrored({7.0f, 25.0f, 0.0f}, side), Downward(), shin, 20);
  shinLoft.squareness = 3.0f;
  robot.AddFlat("shin", shinLoft, kSteel);
  robot.AddFlat("ankle", Ball(Mirrored({7.0f, 6.0f, 0.0f}, side), 2.4f, foot, 12, 8), kDarkSteel);
  // The centre height equals the half height, 2.2, which puts the sole on y = 0, the floor of the
  // layout. Change the two together.
  robot.AddFlat("boot",
                RoundedBox(Mirrored({7.0f, 2.2f, -1.6f}, side), 2.2f, 3.3f, 5.4f, Forward(), foot,
                           4.0f, 0.8f, 24),
                kDarkSteel);
  robot.AddFlat("toe cap",
                RoundedBox(Mirrored({7.0f, 2.0f, -6.2f}, side), 1.7f, 3.45f, 1.3f, Forward(), foot,
                           4.0f, 0.5f, 24),
                kOrange);
}

}  // namespace

// The joints go in first, then the parts. Trunk and head are added once, while the limbs are added
// per side, left before right.
Character BuildRobot() {
  CharacterBuilder robot("Tock", RobotJoints(), kFormatNormal);
  AddBody(robot);
  AddHead(robot);
  for (float side : {1.0f, -1.0f}) {
    AddArm(robot, side);
    AddLeg(robot, side);
  }
  return robot.Build(0);
}

}  // namespace content
