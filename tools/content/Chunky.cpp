// The right-hand dancers: a chunky fellow in a striped jumper, jeans, scarf and beanie, with
// cartoon gloves and big boots in flat colours.
#include <cmath>

#include "tools/content/BodyKit.h"
#include "tools/content/Characters.h"
#include "tools/content/Patterns.h"

namespace content {

namespace {

constexpr Rgb kSkin = Hex(0xF2BF98);
constexpr Rgb kJumperRed = Hex(0xD8433B);
constexpr Rgb kJumperCream = Hex(0xF3E6C8);
constexpr Rgb kDenim = Hex(0x3E5D90);
constexpr Rgb kStitch = Hex(0xE0A040);
constexpr Rgb kBelt = Hex(0x6B3F22);
constexpr Rgb kBuckle = Hex(0xF0C850);
constexpr Rgb kBeanie = Hex(0x2D6FB5);
constexpr Rgb kScarfYellow = Hex(0xF4C542);
constexpr Rgb kEyeWhite = Hex(0xFCFAF5);
constexpr Rgb kInk = Hex(0x1C1418);
constexpr Rgb kMouth = Hex(0x8E2A30);
constexpr Rgb kCheek = Hex(0xF08A84);

const FlatMaterial kGlove{Hex(0xF7F4EE), 3, 0.0f};
const FlatMaterial kBoot{Hex(0x7A4A2A), 3, 0.0f};
const FlatMaterial kSole{Hex(0x2A2024), 2, 0.0f};
const FlatMaterial kNose{Hex(0xF0A38A), 3, 0.0f};
const FlatMaterial kPompom{Hex(0xF4C542), 3, 0.0f};

// The face, ears, nose, pompom and kBeanieEdge use fixed model coordinates, so they do not follow
// when this centre changes.
const Vec3 kHeadCentre{0.0f, 86.5f, 0.0f};
constexpr float kHeadFront = 9.8f;
constexpr float kHeadSide = 10.6f;
constexpr float kHeadHalfHeight = 10.0f;
constexpr float kBeanieEdge = 91.2f;

// The loft functions repeat these positions as distances along their axes, so a joint moved here
// must be moved there as well.
JointLayout ChunkyJoints() {
  return SymmetricLayoutBuilder()
      .Centre(Joint::Torso, {0.0f, 57.0f, 0.0f})
      .Centre(Joint::Neck, {0.0f, 76.5f, 0.0f})
      .Centre(Joint::Head, kHeadCentre)
      .Left(Joint::LeftShoulder, {14.0f, 72.0f, 0.0f})
      .Left(Joint::LeftElbow, {23.5f, 72.0f, 0.0f})
      .Left(Joint::LeftHand, {32.5f, 72.0f, 0.0f})
      .Left(Joint::LeftHip, {7.5f, 42.0f, 0.0f})
      .Left(Joint::LeftKnee, {7.5f, 24.0f, 0.0f})
      .Left(Joint::LeftFoot, {7.5f, 7.0f, 0.0f})
      .Build();
}

// A knitted look: little V stitches in rows.
float Knit(Vec3 p, float around) {
  // The offset of 100 keeps the fmod arguments positive, as fmod keeps the sign of its first
  // argument. v runs from 0.4 at a column's edges to 0 at its middle, which bends each row into a
  // V.
  const float row = p.y() * 2.2f;
  const float column = around * 3.0f;
  const float v = std::fabs(std::fmod(column + 100.0f, 1.0f) - 0.5f) * 0.8f;
  const float stitch = std::fabs(std::fmod(row - v + 100.0f, 1.0f) - 0.5f);
  return 0.9f + 0.2f * SmoothStep(0.1f, 0.35f, stitch);
}

// Zero at the front (-z) and growing toward +x. The angle has a fixed scale instead of the true
// radius, so stitches and ribs narrow with the body and their number stays the same at each
// height.
float AroundBody(Vec3 p) { return std::atan2(p.x(), -p.z()) * 9.0f; }

Paint Jumper(const SurfacePoint& p, float around) {
  const float stripe = Stripe(p.position.y(), 4.0f, 2.0f, 0.12f);
  const Rgb colour = Mix(kJumperRed, kJumperCream, stripe);
  return {colour * Knit(p.position, around)};
}

Paint Jeans(const SurfacePoint& p) {
  const float weave = 0.92f + 0.1f * Noise(p.position * 3.1f) + 0.05f * Noise(p.position * 0.4f);
  return {kDenim * weave};
}

Paint Trunk(const SurfacePoint& p) {
  const float y = p.position.y();
  if (y > 45.8f) {
    // A ribbed hem just above the belt.
    if (y < 48.0f) {
      return {kJumperRed * (0.85f + 0.15f * Stripe(AroundBody(p.position), 1.0f, 0.5f, 0.1f))};
    }
    return Jumper(p, AroundBody(p.position));
  }
  if (y > 43.6f) {
    const bool front = p.normal.z() < -0.6f;
    const float buckle = front && std::fabs(p.position.x()) < 1.9f ? 1.0f : 0.0f;
    // The hole is centred on the belt, (43.6 + 45.8) / 2 = 44.7. At that height x = 1.5 is buckle
    // and x = 1.0 shows the belt colour.
    const bool hole = front && std::fabs(p.position.x()) < 1.2f && std::fabs(y - 44.7f) < 0.5f;
    return {buckle > 0.0f && !hole ? kBuckle : kBelt, 0.2f * buckle};
  }
  Paint jeans = Jeans(p);
  // Stitching down the front seam.
  if (p.normal.z() < 0.0f) {
    const float seam = 1.0f - SmoothStep(0.1f, 0.2f, std::fabs(p.position.x()));
    jeans.albedo = Mix(jeans.albedo, kStitch, 0.7f * seam);
  }
  return jeans;
}

Paint Sleeve(const SurfacePoint& p) {
  // The absolute value lets both arms share one pattern. The shoulder and elbow balls line up with
  // the sleeve because everything here depends on position alone.
  const float x = std::fabs(p.position.x());
  const float around = std::atan2(p.position.y() - 72.0f, -p.position.z()) * 4.0f;
  if (x > 30.2f) {
    return {kJumperRed * (0.85f + 0.15f * Stripe(around * 2.0f, 1.0f, 0.5f, 0.1f))};
  }
  const float stripe = Stripe(x, 4.0f, 2.0f, 0.12f);
  const Rgb colour = Mix(kJumperRed, kJumperCream, stripe);
  // Knit takes its rows from y, so the distance along the arm is passed there to run the rows
  // around the sleeve.
  return {colour * Knit({0.0f, x, 0.0f}, around)};
}

Paint Leg(const SurfacePoint& p) {
  Paint jeans = Jeans(p);
  const float y = p.position.y();
  // The rolled-up cuff shows the lighter inside of the denim.
  if (y < 11.4f && y > 8.6f) {
    // These limits are where LegShape widens to 5.4: its stations 34.6 and 37.4, counted down from
    // y = 46, lie at 11.4 and 8.6.
    jeans.albedo = Mix(kDenim, Hex(0x8FA6CC), 0.8f) * (0.95f + 0.05f * Noise(p.position * 3.0f));
    if (std::fabs(y - 10.0f) < 0.12f) jeans.albedo = jeans.albedo * 0.8f;
  }
  const float outerSeam = std::fabs(std::fabs(p.normal.x()) - 1.0f) < 0.05f ? 1.0f : 0.0f;
  jeans.albedo = Mix(jeans.albedo, kStitch, 0.6f * outerSeam);
  return jeans;
}

// Measured in radii: 1 on the outline, less inside. For the eye white centred on (3.3, 87.3) with
// ry 2.3, the point straight above at y = 89.6 gives 1.
float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
  return std::hypot((x - cx) / rx, (y - cy) / ry);
}

Paint Face(float x, float y) {
  // Features are drawn once for the +x half and mirrored by the absolute value. Later steps
  // overwrite earlier ones, so the pupil covers the white and the highlight covers the pupil.
  const float ax = std::fabs(x);
  Rgb colour = Mix(kSkin, kCheek, 0.45f * SoftDisc(ax, y, 5.9f, 83.9f, 1.2f, 1.0f));
  float glow = 0.0f;
  const float eye = EllipseDistance(ax, y, 3.3f, 87.3f, 1.9f, 2.3f);
  if (eye < 1.0f) {
    colour = kEyeWhite;
    glow = 0.4f;
    if (EllipseDistance(ax, y, 3.0f, 86.9f, 1.05f, 1.3f) < 1.0f) colour = kInk;
    if (SoftDisc(ax, y, 2.6f, 87.6f, 0.38f, 0.05f) > 0.5f) {
      colour = Hex(0xFFFFFF);
      glow = 1.0f;
    }
  } else if (eye < 1.18f) {
    colour = kInk;
  }
  // bx goes from -1 to 1 across the brow, ax 1.4 to 5.4; the parabola lifts the middle to 90.8
  // while the ends stay at 90.3.
  const float bx = (ax - 3.4f) / 2.0f;
  const float browY = 90.3f + 0.5f * (1.0f - bx * bx);
  if (std::fabs(bx) < 1.0f && std::fabs(y - browY) < 0.32f) colour = Hex(0x5A3A26);
  // A wide smile with a dark inside and a tongue.
  const float smile = std::hypot(x, y - 84.9f);
  // The lower part of a ring around (0, 84.9). On the centre line y = 81.9 lies 3.0 out and is
  // mouth, while y = 81.3 lies 3.6 out and is outline.
  if (y < 83.4f && smile > 2.6f && smile < 3.9f && ax < 3.6f) {
    colour = smile < 3.35f ? kMouth : kInk;
    if (smile < 3.35f && y < 81.6f && ax < 1.3f) colour = Hex(0xE86A6A);
  }
  return {colour, glow};
}

Paint Beanie(const SurfacePoint& p) {
  const float around = std::atan2(p.position.x(), -p.position.z()) * 7.0f;
  const float rib = 0.82f + 0.18f * Stripe(around, 1.0f, 0.5f, 0.12f);
  return {kBeanie * rib * (0.96f + 0.06f * Noise(p.position * 2.0f))};
}

Paint Head(const SurfacePoint& p) {
  if (p.position.y() > kBeanieEdge) return Beanie(p);
  // Face ignores depth, so without the normal test the same features would appear on the back of
  // the head.
  if (p.normal.z() < -0.35f) return Face(p.position.x(), p.position.y());
  return {kSkin};
}

Paint Scarf(const SurfacePoint& p) {
  const float around = std::atan2(p.position.x(), -p.position.z()) * 6.0f;
  const float band = Stripe(around, 1.0f, 0.5f, 0.05f);
  const Rgb colour = Mix(kScarfYellow, kBeanie, band);
  return {colour * Knit(p.position, around * 0.5f)};
}

Paint Ear(const SurfacePoint& p) {
  return {Mix(kSkin, kCheek, 0.35f * SmoothStep(0.2f, 0.9f, -p.normal.z()))};
}

// Distances count up from y = 34.5. The closing dome has its pole at 44 and its rim at 44 - 6.5 =
// 37.5, with the radii of the station before it, so the outline has no step. Every ring hangs on
// the torso, so the trunk moves as one rigid piece.
Loft TrunkShape() {
  const SkinBones torso = SkinBones::Of(Joint::Torso);
  std::vector<Station> s;
  AppendDome(s, 0.0f, 4.0f, 10.0f, 12.8f, torso, 5);
  s.push_back(Oval(7.5f, 11.6f, 14.5f, torso, 0.3f));
  s.push_back(Oval(13.5f, 12.9f, 15.2f, torso, 0.9f));
  s.push_back(Oval(20.5f, 12.7f, 15.0f, torso, 0.9f));
  s.push_back(Oval(27.5f, 11.2f, 14.2f, torso, 0.4f));
  s.push_back(Oval(33.5f, 9.8f, 13.3f, torso));
  s.push_back(Oval(37.5f, 8.8f, 12.3f, torso));
  AppendDome(s, 44.0f, -6.5f, 8.8f, 12.3f, torso, 6);
  return ProfileLoft({0.0f, 34.5f, 0.0f}, Upward(), s, 40);
}

// A band that hugs the head or neck: both ends close inside what it wraps.
Loft Band(float bottom, float top, float bottomFront, float bottomSide, float topFront,
          float topSide, float thickness, const SkinBones& skin, int segments) {
  // The 0.9 rings lie inside the wrapped surface and hide the flat ends. The lips at 0.15 from
  // each end need top - bottom above 0.3, or the stations run backwards.
  std::vector<Station> s;
  s.push_back(Oval(0.0f, 0.0f, 0.0f, skin));
  s.push_back(Oval(0.0f, bottomFront * 0.9f, bottomSide * 0.9f, skin));
  s.push_back(Oval(0.15f, bottomFront + thickness, bottomSide + thickness, skin));
  s.push_back(Oval(top - bottom - 0.15f, topFront + thickness, topSide + thickness, skin));
  s.push_back(Oval(top - bottom, topFront * 0.9f, topSide * 0.9f, skin));
  s.push_back(Oval(top - bottom, 0.0f, 0.0f, skin));
  return ProfileLoft({0.0f, bottom, 0.0f}, Upward(), s, segments);
}

// The head's radii at a height, for the beanie's cuff.
float HeadScaleAt(float y) {
  // The head is an ellipsoid, so at y = 92.5 t is 0.6 and the scale 0.8. The clamp gives 0 for
  // heights beyond the crown instead of the root of a negative number.
  const float t = (y - kHeadCentre.y()) / kHeadHalfHeight;
  return std::sqrt(std::max(0.0f, 1.0f - t * t));
}

Loft BeanieCuff() {
  const float bottom = kBeanieEdge - 0.4f;
  const float top = kBeanieEdge + 2.8f;
  return Band(bottom, top, kHeadFront * HeadScaleAt(bottom), kHeadSide * HeadScaleAt(bottom),
              kHeadFront * HeadScaleAt(top), kHeadSide * HeadScaleAt(top), 0.9f,
              SkinBones::Of(Joint::Head), 48);
}

Loft ArmShape(float side) {
  const SkinBones shoulder = SkinBones::Of(Twin(Joint::LeftShoulder, side));
  const SkinBones elbow = SkinBones::Of(Twin(Joint::LeftElbow, side));
  const SkinBones hand = SkinBones::Of(Twin(Joint::LeftHand, side));
  const SkinBones bendElbow =
      SkinBones::Blend(Twin(Joint::LeftShoulder, side), Twin(Joint::LeftElbow, side));
  const SkinBones bendWrist =
      SkinBones::Blend(Twin(Joint::LeftElbow, side), Twin(Joint::LeftHand, side));
  std::vector<Station> s;
  AppendDome(s, 0.0f, 3.0f, 4.6f, 4.6f, shoulder, 4);
  s.push_back(Round(3.0f, 4.8f, shoulder));
  s.push_back(Round(7.0f, 4.5f, shoulder));
  s.push_back(Round(10.5f, 4.1f, shoulder));
  s.push_back(Round(12.5f, 4.0f, bendElbow));
  s.push_back(Round(14.0f, 4.0f, elbow));
  s.push_back(Round(18.0f, 3.8f, elbow));
  s.push_back(Round(19.6f, 3.75f, elbow));
  s.push_back(Round(21.5f, 3.6f, bendWrist));
  AppendDome(s, 23.5f, -2.0f, 3.6f, 3.6f, hand, 3);
  return ProfileLoft(Mirrored({11.0f, 72.0f, 0.0f}, side), Sideways(side), s, 28);
}

// The loft starts at y = 46 and runs down, which puts the hip at distance 4, the knee at 22 and
// the foot at 39. The last two use blended bones.
Loft LegShape(float side) {
  const SkinBones hip = SkinBones::Of(Twin(Joint::LeftHip, side));
  const SkinBones knee = SkinBones::Of(Twin(Joint::LeftKnee, side));
  const SkinBones foot = SkinBones::Of(Twin(Joint::LeftFoot, side));
  const SkinBones bendKnee =
      SkinBones::Blend(Twin(Joint::LeftHip, side), Twin(Joint::LeftKnee, side));
  const SkinBones bendAnkle =
      SkinBones::Blend(Twin(Joint::LeftKnee, side), Twin(Joint::LeftFoot, side));
  std::vector<Station> s;
  AppendDome(s, 0.0f, 2.5f, 5.8f, 5.8f, hip, 4);
  s.push_back(Round(4.0f, 6.0f, hip));
  s.push_back(Round(12.0f, 5.6f, hip));
  s.push_back(Round(20.0f, 5.1f, hip));
  s.push_back(Round(22.0f, 5.0f, bendKnee));
  s.push_back(Round(24.0f, 5.0f, knee));
  s.push_back(Round(32.6f, 4.8f, knee));
  s.push_back(Round(34.6f, 5.4f, knee));
  s.push_back(Round(37.4f, 5.4f, knee));
  s.push_back(Round(37.8f, 4.6f, knee));
  s.push_back(Round(39.0f, 4.4f, bendAnkle));
  AppendDome(s, 41.0f, -2.0f, 4.4f, 4.4f, foot, 3);
  return ProfileLoft(Mirrored({7.5f, 46.0f, 0.0f}, side), Downward(), s, 28);
}

// The cuff's start radius of 3.7 is just larger than the sleeve there, so the sleeve ends inside
// the glove. All three pieces follow the hand rigidly.
void AddHand(CharacterBuilder& chunky, float side) {
  const SkinBones hand = SkinBones::Of(Twin(Joint::LeftHand, side));
  chunky.AddFlat(
      "glove cuff",
      Cylinder(Mirrored({32.2f, 72.0f, 0.0f}, side), Sideways(side), 1.8f, 3.7f, 4.1f, hand, 20),
      kGlove);
  chunky.AddFlat("glove",
                 Ellipsoid(Mirrored({36.4f, 72.0f, 0.0f}, side), 3.1f, 2.3f, 3.2f, Sideways(side),
                           hand, 20, 12),
                 kGlove);
  chunky.AddFlat("thumb", Ball(Mirrored({35.0f, 72.9f, -2.7f}, side), 1.35f, hand, 12, 8), kGlove);
}

// Forward makes the half axis the half length along z and the front radius the half height. The
// boot spans y from 0.6 to 6.6 and the sole from 0 to 1.1, so they overlap and the sole's
// underside lies at 0.
void AddBoot(CharacterBuilder& chunky, float side) {
  const SkinBones foot = SkinBones::Of(Twin(Joint::LeftFoot, side));
  chunky.AddFlat("boot",
                 RoundedBox(Mirrored({7.5f, 3.6f, -2.2f}, side), 3.0f, 4.3f, 6.3f, Forward(), foot,
                            2.6f, 2.2f, 28),
                 kBoot);
  chunky.AddFlat("sole",
                 RoundedBox(Mirrored({7.5f, 0.55f, -2.2f}, side), 0.55f, 4.5f, 6.6f, Forward(),
                            foot, 3.0f, 0.3f, 28),
                 kSole);
}

}  // namespace

Character BuildChunky() {
  CharacterBuilder chunky("Bumble", ChunkyJoints(), kFormatTexture);
  chunky.AddTextured("trunk", TrunkShape(), Trunk);
  chunky.AddTextured("head",
                     Ellipsoid(kHeadCentre, kHeadFront, kHeadSide, kHeadHalfHeight, Upward(),
                               SkinBones::Of(Joint::Head), 44, 30),
                     Head);
  chunky.AddTextured("beanie cuff", BeanieCuff(), Beanie);
  chunky.AddFlat("pompom", Ball({0.0f, 97.3f, 0.3f}, 2.8f, SkinBones::Of(Joint::Head), 16, 10),
                 kPompom);
  chunky.AddFlat("nose", Ball({0.0f, 85.2f, -9.6f}, 2.0f, SkinBones::Of(Joint::Head), 16, 10),
                 kNose);
  // Hangs on the neck and wraps the overlap between the head's lowest point at 76.5 and the
  // trunk's upper pole at 78.5.
  chunky.AddTextured(
      "scarf", Band(74.2f, 78.4f, 8.6f, 11.6f, 8.2f, 10.6f, 1.4f, SkinBones::Of(Joint::Neck), 48),
      Scarf);
  for (float side : {1.0f, -1.0f}) {
    chunky.AddTextured(
        "ear", Ball(Mirrored({10.3f, 86.3f, 0.8f}, side), 2.2f, SkinBones::Of(Joint::Head), 16, 10),
        Ear);
    chunky.AddTextured("shoulder",
                       Ball(Mirrored({14.0f, 72.0f, 0.0f}, side), 4.85f,
                            SkinBones::Of(Twin(Joint::LeftShoulder, side)), 24, 12),
                       Sleeve);
    chunky.AddTextured("arm", ArmShape(side), Sleeve);
    // At radius 3.7 this ball sits inside the sleeve, whose radius is 4.0 here, and fills the
    // joint when the arm bends. The knee works the same way with 4.8 inside 5.0.
    chunky.AddTextured("elbow",
                       Ball(Mirrored({23.5f, 72.0f, 0.0f}, side), 3.7f,
                            SkinBones::Of(Twin(Joint::LeftElbow, side)), 16, 8),
                       Sleeve);
    AddHand(chunky, side);
    chunky.AddTextured("hip",
                       Ball(Mirrored({7.5f, 42.0f, 0.0f}, side), 5.9f,
                            SkinBones::Of(Twin(Joint::LeftHip, side)), 24, 12),
                       Jeans);
    chunky.AddTextured("leg", LegShape(side), Leg);
    chunky.AddTextured("knee",
                       Ball(Mirrored({7.5f, 24.0f, 0.0f}, side), 4.8f,
                            SkinBones::Of(Twin(Joint::LeftKnee, side)), 16, 8),
                       Jeans);
    AddBoot(chunky, side);
  }
  return chunky.Build(1024);
}

}  // namespace content
