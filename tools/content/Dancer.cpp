// The centre dancer: slim, in a teal leotard with a flared skirt, pink tights and slippers.
#include <cmath>

#include "tools/content/BodyKit.h"
#include "tools/content/Characters.h"
#include "tools/content/Patterns.h"

namespace content {

namespace {

constexpr Rgb kSkin = Hex(0xC98E66);
constexpr Rgb kLeotard = Hex(0x14A39A);
constexpr Rgb kLeotardDeep = Hex(0x0B5F66);
constexpr Rgb kGold = Hex(0xF2C45A);
constexpr Rgb kSkirtTop = Hex(0x9FE8DC);
constexpr Rgb kSkirtHem = Hex(0xF4FFFB);
constexpr Rgb kTights = Hex(0xF0B7B3);
constexpr Rgb kSlipper = Hex(0xF59BB0);
constexpr Rgb kHair = Hex(0x5A2414);
constexpr Rgb kHairShine = Hex(0xA8502C);
constexpr Rgb kLips = Hex(0xC2465E);
constexpr Rgb kBlush = Hex(0xE0707A);
constexpr Rgb kEyeWhite = Hex(0xF6F1EA);
constexpr Rgb kIris = Hex(0x3B6B3A);
constexpr Rgb kDark = Hex(0x1E120E);

// Sets the joint only. HeadShape and the face painter use their own absolute heights, so changing
// this moves the pivot and leaves the head where it is.
constexpr float kHeadCentreY = 91.0f;

// The limb shapes repeat these positions as distances along their profiles: the arm starts at x =
// 7 and bends at 16.5, the elbow's 23.5; the leg starts at y = 52.5 and bends at 25, the knee's
// 27.5. Moving a joint means moving those stations and the joint ball too.
JointLayout DancerJoints() {
  return SymmetricLayoutBuilder()
      .Centre(Joint::Torso, {0.0f, 57.0f, 0.0f})
      .Centre(Joint::Neck, {0.0f, 83.0f, 0.0f})
      .Centre(Joint::Head, {0.0f, kHeadCentreY, 0.0f})
      .Left(Joint::LeftShoulder, {10.5f, 80.0f, 0.0f})
      .Left(Joint::LeftElbow, {23.5f, 80.0f, 0.0f})
      .Left(Joint::LeftHand, {35.5f, 80.0f, 0.0f})
      .Left(Joint::LeftHip, {6.0f, 50.0f, 0.0f})
      .Left(Joint::LeftKnee, {6.0f, 27.5f, 0.0f})
      .Left(Joint::LeftFoot, {6.0f, 5.0f, 0.0f})
      .Build();
}

Paint Skin(const SurfacePoint& p) {
  return {Mix(kSkin, kSkin * 0.9f, 0.5f + 0.5f * Noise(p.position * 0.6f))};
}

Paint Arm(const SurfacePoint& p) {
  const float x = std::fabs(p.position.x());
  // A rising step times an inverted one makes a band: zero up to x = 31.9, half at 32.0, full from
  // 32.1 to 33.1, zero again from 33.3. The absolute x serves both wrists.
  const float cuff = SmoothStep(31.9f, 32.1f, x) * (1.0f - SmoothStep(33.1f, 33.3f, x));
  if (cuff > 0.0f) return {Mix(Skin(p).albedo, kGold, cuff), 0.25f * cuff};
  return Skin(p);
}

Paint Neck(const SurfacePoint& p) {
  const float y = p.position.y();
  const float choker = SmoothStep(81.0f, 81.2f, y) * (1.0f - SmoothStep(81.9f, 82.1f, y));
  return {Mix(Skin(p).albedo, kGold, choker), 0.2f * choker};
}

// The leotard with its scooped neckline, sequins thickening toward the bust and a gold trim.
Paint Leotard(const SurfacePoint& p) {
  const float x = p.position.x();
  const float y = p.position.y();
  // The dancer faces -z, so a normal with positive z is on the back, where the neckline starts
  // lower. At x = 4 the front edge has climbed to 76.8 + 0.11 * 16 = 78.56.
  const bool back = p.normal.z() > 0.0f;
  const float neckline = back ? 73.5f + 0.16f * x * x : 76.8f + 0.11f * x * x;
  const float strap = 6.6f;
  const float openTop = y > neckline && std::fabs(x) < strap ? 1.0f : 0.0f;
  // Bare shoulders start 0.2 outside the strap line, which leaves a thin strip of cloth beside the
  // open neckline. The hip balls share this painter but lie far below both tests, so they stay
  // cloth.
  const float shoulder = std::fabs(x) > strap + 0.2f && y > 77.0f ? 1.0f : 0.0f;
  if (openTop > 0.0f || shoulder > 0.0f) return Skin(p);
  // Points above the neckline have already returned as skin, so only the lower half of this band
  // shows.
  const float trim =
      std::fabs(x) < strap ? 1.0f - SmoothStep(0.2f, 0.45f, std::fabs(y - neckline)) : 0.0f;
  const float fade = SmoothStep(50.0f, 78.0f, y);
  Rgb colour = Mix(kLeotardDeep, kLeotard, 0.35f + 0.65f * fade);
  colour = Mix(colour, colour * 1.15f, 0.5f + 0.5f * Noise(p.position * 1.7f));
  const float sequin = Sparkle(p.position, 0.55f, 0.08f + 0.32f * fade, 0.22f);
  colour = Mix(colour, kGold, 0.85f * sequin);
  colour = Mix(colour, kGold, 0.9f * trim);
  const float ribbon = SmoothStep(52.6f, 52.8f, y) * (1.0f - SmoothStep(54.0f, 54.2f, y));
  colour = Mix(colour, kGold * 0.95f, ribbon);
  return {colour, 0.45f * sequin + 0.2f * trim};
}

Paint Skirt(const SurfacePoint& p) {
  // The edges are given high to low, so depth grows downward: 0 at y = 53, 0.5 at 49, 1 at 45.
  const float depth = SmoothStep(53.0f, 45.0f, p.position.y());
  // Eighteen cycles, the same count as loft.waves in SkirtShape, so the bright stripes sit on the
  // outward folds and the darker ones in the hollows. Change both together.
  const float pleat = 0.5f + 0.5f * std::cos(18.0f * 2.0f * 3.14159265f * p.u);
  Rgb colour = Mix(kSkirtTop, kSkirtHem, depth);
  colour = colour * (0.86f + 0.14f * pleat);
  const float glitter = Sparkle(p.position, 0.7f, 0.05f + 0.25f * depth, 0.25f);
  colour = Mix(colour, Hex(0xFFFFFF), glitter);
  const float hem = SmoothStep(46.0f, 45.4f, p.position.y());
  colour = Mix(colour, kGold, 0.6f * hem);
  return {colour, 0.5f * glitter};
}

// Tights, with the slippers' ribbons crossing over the ankle.
Paint Leg(const SurfacePoint& p) {
  const float y = p.position.y();
  Rgb colour = Mix(kTights, kTights * 0.94f, 0.5f + 0.5f * Noise(p.position * 0.8f));
  if (y < 9.0f) {
    // Angle around the leg's own axis: copysign picks the centre at x = 6 or -6, so a point at x =
    // -7.5 has an offset of -1.5.
    const float around = std::atan2(p.position.z(), p.position.x() - std::copysign(6.0f, p.position.x()));
    // The angle enters the two stripe sets with opposite signs, so they wind in opposite
    // directions and cross. Taking the larger keeps a crossing from being mixed in twice.
    const float a = Stripe(y * 1.1f + around * 0.9f, 2.6f, 0.55f, 0.08f);
    const float b = Stripe(y * 1.1f - around * 0.9f, 2.6f, 0.55f, 0.08f);
    colour = Mix(colour, kSlipper, std::max(a, b) * SmoothStep(9.0f, 8.0f, y));
  }
  return {colour};
}

Paint Slipper(const SurfacePoint& p) {
  const float sole = SmoothStep(0.6f, 0.35f, p.position.y());
  const float sheen = 0.5f + 0.5f * Noise(p.position * 2.0f);
  return {Mix(kSlipper * (0.95f + 0.1f * sheen), Hex(0x8A4050), sole)};
}

Paint Hair(const SurfacePoint& p) {
  const float around = std::atan2(p.position.x(), p.position.z());
  // The large factor on the angle and the small one on height stretch the noise into strands that
  // run up and down.
  const float strands = 0.5f + 0.5f * Noise({around * 9.0f, p.position.y() * 0.35f, 1.7f});
  const float shine = SmoothStep(0.55f, 0.85f, p.normal.y()) * 0.6f;
  return {Mix(kHair, kHairShine, 0.25f * strands + shine)};
}

// Distance from the centre measured in radii: below 1 inside, 1 on the outline. For the eye,
// centred at x = 2.1 with radius 1.15, a point level with the centre at x = 3.25 gives 1. Both
// radii must be non-zero.
float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx;
  const float dy = (y - cy) / ry;
  return std::sqrt(dx * dx + dy * dy);
}

// The face is painted where the head faces the camera; hair covers the top, sides and back.
Paint Head(const SurfacePoint& p) {
  const float x = p.position.x();
  const float y = p.position.y();
  const Vec3 n = p.normal;
  const float hairline = 94.6f - 0.09f * x * x + 0.5f * std::sin(x * 0.9f);
  // The largest of three masks wins: above the hairline, on the back above about y = 86, and on
  // the sides above about y = 88. Values between 0 and 1 at the soft edges feed the final mix.
  const float hair =
      std::max({SmoothStep(hairline - 0.15f, hairline + 0.15f, y),
                SmoothStep(-0.15f, 0.05f, n.z()) * SmoothStep(85.5f, 86.5f, y),
                SmoothStep(0.62f, 0.72f, std::fabs(n.x())) * SmoothStep(87.5f, 88.5f, y)});
  if (hair >= 1.0f) return Hair(p);
  Rgb colour = Skin(p).albedo;
  float glow = 0.0f;
  // Features are placed by x and y alone, so this test keeps them on the side facing the camera.
  // Those using ax come in mirrored pairs.
  if (n.z() < -0.2f) {
    const float ax = std::fabs(x);
    colour = Mix(colour, kBlush, 0.28f * SoftDisc(ax, y, 3.1f, 89.2f, 0.8f, 0.8f));
    // Eyes.
    const float eye = Ellipse(ax, y, 2.1f, 91.2f, 1.15f, 0.62f);
    const float iris = Ellipse(ax, y, 2.05f, 91.15f, 0.52f, 0.55f);
    if (eye < 1.0f) {
      colour = kEyeWhite;
      glow = 0.3f;
      // The inner 45% of the iris is pupil; outside it the colour darkens toward the rim, so at
      // 0.5 it is 80% of kIris. The highlight is set afterwards to land on top.
      if (iris < 1.0f) colour = iris < 0.45f ? kDark : Mix(kIris, kIris * 0.6f, iris);
      if (SoftDisc(ax, y, 1.85f, 91.4f, 0.14f, 0.03f) > 0.5f) {
        colour = Hex(0xFFFFFF);
        glow = 1.0f;
      }
    }
    // A ring straddling the eye's outline, cut off at y = 91.05 so that only the upper lid is
    // lined.
    const float liner = eye > 0.82f && eye < 1.28f && y > 91.05f ? 1.0f : 0.0f;
    const float lash = ax > 2.9f && ax < 3.55f && y > 91.2f && y < 91.75f - (ax - 2.9f) * 0.2f &&
                               Ellipse(ax, y, 2.1f, 91.2f, 1.45f, 0.9f) < 1.25f
                           ? 1.0f
                           : 0.0f;
    colour = Mix(colour, kDark, std::max(liner, lash));
    // Brows.
    const float bx = (ax - 2.1f) / 1.35f;
    const float browY = 92.75f + 0.38f * (1.0f - bx * bx) - 0.12f * bx;
    const float brow =
        std::fabs(bx) < 1.0f ? 1.0f - SmoothStep(0.12f, 0.2f, std::fabs(y - browY)) : 0.0f;
    colour = Mix(colour, kHair * 0.8f, brow);
    // Nose: a shadow down its side and under its tip.
    if (y < 90.8f)
      colour = Mix(colour, kSkin * 0.78f, 0.6f * SoftDisc(x * 2.2f, y, -0.65f, 89.6f, 0.5f, 0.9f));
    colour =
        Mix(colour, kSkin * 0.75f, 0.7f * SoftDisc(x, y * 2.5f, 0.0f, 88.55f * 2.5f, 0.45f, 0.3f));
    // Lips.
    const float upper = Ellipse(x, y, 0.0f, 87.15f, 1.25f, 0.3f);
    const float lower = Ellipse(x, y, 0.0f, 86.75f, 1.05f, 0.38f);
    if (upper < 1.0f || lower < 1.0f) colour = kLips;
    if (std::fabs(y - 86.97f) < 0.06f && std::fabs(x) < 1.15f) colour = kLips * 0.55f;
  }
  return {Mix(colour, Hair(p).albedo, hair), glow * (1.0f - hair)};
}

// Distances count up from y = 44.5, so the narrowest station, at 12.5, is at y = 57. The closing
// dome's rim falls at 38.7 - 5.2 = 33.5 and repeats the last station; BuildLoft drops the repeat.
Loft TrunkShape() {
  const SkinBones torso = SkinBones::Of(Joint::Torso);
  std::vector<Station> s;
  AppendDome(s, 0.0f, 3.0f, 5.3f, 8.6f, torso, 5);
  s.push_back(Oval(5.5f, 5.6f, 9.6f, torso));
  s.push_back(Oval(8.5f, 5.2f, 8.8f, torso));
  s.push_back(Oval(12.5f, 4.7f, 7.3f, torso));
  s.push_back(Oval(17.5f, 5.0f, 7.7f, torso));
  s.push_back(Oval(22.5f, 5.5f, 8.5f, torso, 0.1f));
  s.push_back(Oval(27.0f, 5.9f, 9.0f, torso, 0.4f));
  s.push_back(Oval(30.5f, 5.6f, 9.2f, torso, 0.2f));
  s.push_back(Oval(33.5f, 4.9f, 9.0f, torso));
  AppendDome(s, 38.7f, -5.2f, 4.9f, 9.0f, torso, 6);
  return ProfileLoft({0.0f, 44.5f, 0.0f}, Upward(), s, 40);
}

Loft SkirtShape() {
  const SkinBones torso = SkinBones::Of(Joint::Torso);
  std::vector<Station> s;
  // A zero-radius station at the same distance as the next one makes a flat cap. The last station
  // closes the hem the same way.
  s.push_back(Oval(0.0f, 0.0f, 0.0f, torso));
  s.push_back(Oval(0.0f, 5.0f, 8.4f, torso));
  s.push_back(Oval(1.0f, 6.6f, 10.0f, torso));
  s.push_back({3.0f, 8.6f, 11.8f, torso, 0.0f, 0.025f});
  s.push_back({5.5f, 10.3f, 13.2f, torso, 0.0f, 0.045f});
  s.push_back({7.6f, 11.0f, 14.0f, torso, 0.0f, 0.06f});
  s.push_back({8.2f, 10.5f, 13.5f, torso, 0.0f, 0.06f});
  s.push_back(Oval(8.2f, 0.0f, 0.0f, torso));
  Loft loft = ProfileLoft({0.0f, 53.2f, 0.0f}, Downward(), s, 72);
  // With 72 segments each fold gets four columns: crest, middle, hollow, middle. With 18 segments
  // every column would land on a crest and the folds would vanish.
  loft.waves = 18;
  return loft;
}

// side is 1 for the left arm and -1 for the right; it selects the bones and mirrors the start. The
// stations at the elbow and wrist carry both neighbouring bones, so the bend is shared there.
Loft ArmShape(float side) {
  const SkinBones shoulder = SkinBones::Of(Twin(Joint::LeftShoulder, side));
  const SkinBones elbow = SkinBones::Of(Twin(Joint::LeftElbow, side));
  const SkinBones hand = SkinBones::Of(Twin(Joint::LeftHand, side));
  const SkinBones bendElbow =
      SkinBones::Blend(Twin(Joint::LeftShoulder, side), Twin(Joint::LeftElbow, side));
  const SkinBones bendWrist =
      SkinBones::Blend(Twin(Joint::LeftElbow, side), Twin(Joint::LeftHand, side));
  std::vector<Station> s;
  AppendDome(s, 0.0f, 2.5f, 2.9f, 2.9f, shoulder, 4);
  s.push_back(Round(3.5f, 3.0f, shoulder));
  s.push_back(Round(7.0f, 2.95f, shoulder));
  s.push_back(Round(11.5f, 2.7f, shoulder));
  s.push_back(Round(15.0f, 2.35f, shoulder));
  s.push_back(Round(16.5f, 2.25f, bendElbow));
  s.push_back(Round(18.0f, 2.3f, elbow));
  s.push_back(Round(21.0f, 2.35f, elbow));
  s.push_back(Round(25.5f, 1.9f, elbow));
  s.push_back(Round(28.5f, 1.5f, bendWrist));
  AppendDome(s, 31.0f, -1.5f, 1.5f, 1.5f, hand, 3);
  return ProfileLoft(Mirrored({7.0f, 80.0f, 0.0f}, side), Sideways(side), s, 24);
}

// A flat mitten of a hand, palm down, widest across the knuckles.
Loft HandShape(float side) {
  return ShapedLoft(Mirrored({34.9f, 79.9f, -0.1f}, side), Sideways(side), 7.6f, 14,
                    SkinBones::Of(Twin(Joint::LeftHand, side)), 20, [](float t) {
                      const float width = 1.45f + 0.55f * SmoothStep(0.0f, 0.55f, t);
                      return RingShape{width, 1.05f - 0.25f * t, 0.0f};
                    });
}

Loft ThumbShape(float side) {
  const Frame frame{Normalized({0.55f * side, -0.1f, -0.83f}), {0.0f, 1.0f, 0.0f}};
  Frame upright = frame;
  // Removes from the up direction its part along the thumb. BuildLoft takes its side vector as
  // axis x front, so a front that is not perpendicular would skew the rings.
  upright.front = Normalized(frame.axis.cross(Vec3::UnitY()).cross(frame.axis));
  return ShapedLoft(Mirrored({36.0f, 79.6f, -0.9f}, side), upright, 3.4f, 8,
                    SkinBones::Of(Twin(Joint::LeftHand, side)), 12, [](float) {
                      return RingShape{0.6f, 0.55f, 0.0f};
                    });
}

Loft LegShape(float side) {
  const SkinBones hip = SkinBones::Of(Twin(Joint::LeftHip, side));
  const SkinBones knee = SkinBones::Of(Twin(Joint::LeftKnee, side));
  const SkinBones foot = SkinBones::Of(Twin(Joint::LeftFoot, side));
  const SkinBones bendKnee =
      SkinBones::Blend(Twin(Joint::LeftHip, side), Twin(Joint::LeftKnee, side));
  const SkinBones bendAnkle =
      SkinBones::Blend(Twin(Joint::LeftKnee, side), Twin(Joint::LeftFoot, side));
  std::vector<Station> s;
  AppendDome(s, 0.0f, 2.5f, 4.4f, 4.4f, hip, 4);
  s.push_back(Round(6.0f, 4.5f, hip));
  s.push_back(Round(12.0f, 4.1f, hip));
  s.push_back(Round(18.0f, 3.5f, hip));
  s.push_back(Round(23.0f, 2.85f, hip));
  s.push_back(Round(25.0f, 2.7f, bendKnee));
  s.push_back(Round(27.0f, 2.75f, knee));
  s.push_back(Oval(30.5f, 2.95f, 2.75f, knee, -0.35f));
  s.push_back(Round(35.0f, 2.7f, knee));
  s.push_back(Round(41.0f, 2.0f, knee));
  s.push_back(Round(46.0f, 1.55f, knee));
  s.push_back(Round(47.5f, 1.5f, bendAnkle));
  AppendDome(s, 50.0f, -1.7f, 1.5f, 1.5f, foot, 3);
  return ProfileLoft(Mirrored({6.0f, 52.5f, 0.0f}, side), Downward(), s, 24);
}

Loft FootShape(float side) {
  const SkinBones foot = SkinBones::Of(Twin(Joint::LeftFoot, side));
  std::vector<Station> s;
  AppendDome(s, 0.0f, 1.4f, 1.5f, 1.5f, foot, 3);
  s.push_back(Oval(2.4f, 1.7f, 1.65f, foot, 0.2f));
  s.push_back(Oval(5.2f, 1.45f, 1.8f, foot, -0.05f));
  s.push_back(Oval(8.6f, 1.0f, 1.75f, foot, -0.5f));
  s.push_back(Oval(10.6f, 0.8f, 1.45f, foot, -0.7f));
  AppendDome(s, 12.2f, -1.6f, 0.8f, 1.45f, foot, 3, -0.7f);
  return ProfileLoft(Mirrored({6.0f, 1.6f, 2.8f}, side), Forward(), s, 20);
}

// Runs from y = 78.5 to 89, so its ends are buried in the trunk, which reaches 83.2, and in the
// head, which starts at 84.3.
Loft NeckShape() {
  const SkinBones neck = SkinBones::Of(Joint::Neck);
  std::vector<Station> s;
  AppendDome(s, 0.0f, 1.0f, 2.2f, 2.0f, neck, 2);
  s.push_back(Oval(4.0f, 2.1f, 1.95f, neck));
  s.push_back(Oval(9.0f, 2.0f, 1.9f, neck));
  AppendDome(s, 10.5f, -1.5f, 2.0f, 1.9f, neck, 2);
  return ProfileLoft({0.0f, 78.5f, 0.3f}, Upward(), s, 20);
}

Loft HeadShape() {
  return ShapedLoft({0.0f, 84.3f, 0.0f}, Upward(), 14.1f, 28, SkinBones::Of(Joint::Head), 40,
                    [](float t) {
                      // Narrower at the chin, fuller at the cranium, which sits a little back.
                      const float width = 4.3f + 1.1f * SmoothStep(0.0f, 0.6f, t);
                      const float depth = 4.9f + 1.2f * SmoothStep(0.0f, 0.55f, t);
                      // The shift runs from 0.45 at the chin to -0.45 at the crown. The face is
                      // painted at absolute heights over this shape, so changing its start or
                      // length shifts the features on it.
                      return RingShape{depth, width, 0.45f - 0.9f * t};
                    });
}

}  // namespace

Character BuildDancer() {
  CharacterBuilder builder("Aria", DancerJoints(), kFormatNormalTexture);
  builder.AddTextured("trunk", TrunkShape(), Leotard);
  builder.AddTextured("skirt", SkirtShape(), Skirt);
  builder.AddTextured("neck", NeckShape(), Neck);
  builder.AddTextured("head", HeadShape(), Head);
  builder.AddTextured("bun", Ball({0.0f, 96.4f, 4.3f}, 2.6f, SkinBones::Of(Joint::Head), 24, 14),
                      Hair);
  for (float side : {1.0f, -1.0f}) {
    const char* name = side > 0.0f ? "left " : "right ";
    // Joint balls are centred on the joints from DancerJoints, so a turning bone leaves them in
    // place and they fill the gap a bend opens. The elbow's radius of 2.0 is below the arm's 2.25
    // there, so it stays hidden while the arm is straight.
    builder.AddTextured(std::string(name) + "shoulder",
                        Ball(Mirrored({10.5f, 80.0f, 0.0f}, side), 3.25f,
                             SkinBones::Of(Twin(Joint::LeftShoulder, side)), 24, 12),
                        Skin);
    builder.AddTextured(std::string(name) + "arm", ArmShape(side), Arm);
    builder.AddTextured(std::string(name) + "elbow",
                        Ball(Mirrored({23.5f, 80.0f, 0.0f}, side), 2.0f,
                             SkinBones::Of(Twin(Joint::LeftElbow, side)), 16, 8),
                        Skin);
    builder.AddTextured(std::string(name) + "hand", HandShape(side), Skin);
    builder.AddTextured(std::string(name) + "thumb", ThumbShape(side), Skin);
    builder.AddTextured(std::string(name) + "hip",
                        Ball(Mirrored({6.0f, 50.0f, 0.0f}, side), 4.2f,
                             SkinBones::Of(Twin(Joint::LeftHip, side)), 20, 10),
                        Leotard);
    builder.AddTextured(std::string(name) + "leg", LegShape(side), Leg);
    builder.AddTextured(std::string(name) + "knee",
                        Ball(Mirrored({6.0f, 27.5f, 0.0f}, side), 2.3f,
                             SkinBones::Of(Twin(Joint::LeftKnee, side)), 16, 8),
                        Leg);
    builder.AddTextured(std::string(name) + "foot", FootShape(side), Slipper);
  }
  return builder.Build(1024);
}

}  // namespace content
