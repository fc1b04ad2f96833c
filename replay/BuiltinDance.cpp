#include "replay/BuiltinDance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace replay {
namespace {

enum Joint {
  kHips,
  kSpine,
  kChest,
  kNeck,
  kHead,
  kHeadEnd,
  kLeftArm,
  kLeftForeArm,
  kLeftHand,
  kLeftHandEnd,
  kRightArm,
  kRightForeArm,
  kRightHand,
  kRightHandEnd,
  kLeftUpLeg,
  kLeftLeg,
  kLeftFoot,
  kLeftToeEnd,
  kRightUpLeg,
  kRightLeg,
  kRightFoot,
  kRightToeEnd,
  kJointCount
};

constexpr double kHipHeight = 940.0;
constexpr double kLegLength = 800.0;  // thigh and shin
constexpr double kBeatSeconds = 0.5;

struct ArmAngles {
  double raise = 0.0;         // degrees above the T-pose line
  double forward = 0.0;       // degrees toward the front
  double elbowUp = 0.0;       // forearm folding upward
  double elbowForward = 0.0;  // forearm folding toward the front
};

ArmAngles Blend(const ArmAngles& a, const ArmAngles& b, double weight) {
  const auto mix = [weight](double x, double y) { return x + (y - x) * weight; };
  return {mix(a.raise, b.raise), mix(a.forward, b.forward), mix(a.elbowUp, b.elbowUp),
          mix(a.elbowForward, b.elbowForward)};
}

double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// side is +1 for the left arm (+X) and -1 for the right one, so one set of angles poses both.
void PoseArm(SkeletonPose& pose, int shoulder, int elbow, double side, const ArmAngles& angles) {
  pose.localRotations[static_cast<std::size_t>(shoulder)] =
      RotationY(-side * Radians(angles.forward)) * RotationZ(side * Radians(angles.raise));
  pose.localRotations[static_cast<std::size_t>(elbow)] =
      RotationY(-side * Radians(angles.elbowForward)) * RotationZ(side * Radians(angles.elbowUp));
}

// Hip flexion bends the thigh forward, the knee folds the shin back by twice that and the ankle
// keeps the foot level.
void PoseLeg(SkeletonPose& pose, int hip, int knee, int foot, double flexDegrees) {
  const double flex = Radians(flexDegrees);
  pose.localRotations[static_cast<std::size_t>(hip)] = RotationX(-flex);
  pose.localRotations[static_cast<std::size_t>(knee)] = RotationX(2.0 * flex);
  pose.localRotations[static_cast<std::size_t>(foot)] = RotationX(-flex);
}

ArmAngles RaiseTheRoof(double bend) { return {25.0 + 20.0 * bend, 10.0, 95.0, 10.0}; }

ArmAngles Wave(double seconds, double side) {
  const double phase = 2.0 * std::numbers::pi * seconds / (2.0 * kBeatSeconds);
  const double swing = std::sin(phase) * side;
  return {-15.0 + 55.0 * swing, 20.0, 35.0 + 25.0 * std::cos(phase), 25.0};
}

// Roof for the first two bars, waves for the last two: cross-fades of half a beat centred on
// each change, the one at the loop's end wrapping into its start.
double WaveWeight(double t) {
  if (t < 1.0) return 1.0 - SmoothStep(3.75, 4.25, t + BuiltinDance::kLoopSeconds);
  if (t < 3.0) return SmoothStep(1.75, 2.25, t);
  return 1.0 - SmoothStep(3.75, 4.25, t);
}

}  // namespace

BuiltinDance::BuiltinDance() {
  const struct {
    const char* name;
    int parent;
    Vec3 offset;
    bool endSite;
  } joints[kJointCount] = {
      {"Hips", -1, {0, kHipHeight, 0}, false},
      {"Spine", kHips, {0, 110, 0}, false},
      {"Chest", kSpine, {0, 220, 0}, false},
      {"Neck", kChest, {0, 170, 0}, false},
      {"Head", kNeck, {0, 90, 0}, false},
      {"Head End Site", kHead, {0, 170, 0}, true},
      {"LeftArm", kChest, {170, 140, 0}, false},
      {"LeftForeArm", kLeftArm, {280, 0, 0}, false},
      {"LeftHand", kLeftForeArm, {250, 0, 0}, false},
      {"LeftHand End Site", kLeftHand, {180, 0, 0}, true},
      {"RightArm", kChest, {-170, 140, 0}, false},
      {"RightForeArm", kRightArm, {-280, 0, 0}, false},
      {"RightHand", kRightForeArm, {-250, 0, 0}, false},
      {"RightHand End Site", kRightHand, {-180, 0, 0}, true},
      {"LeftUpLeg", kHips, {90, -60, 0}, false},
      {"LeftLeg", kLeftUpLeg, {0, -400, 0}, false},
      {"LeftFoot", kLeftLeg, {0, -400, 0}, false},
      {"LeftFoot End Site", kLeftFoot, {0, 0, 140}, true},
      {"RightUpLeg", kHips, {-90, -60, 0}, false},
      {"RightLeg", kRightUpLeg, {0, -400, 0}, false},
      {"RightFoot", kRightLeg, {0, -400, 0}, false},
      {"RightFoot End Site", kRightFoot, {0, 0, 140}, true},
  };
  for (const auto& joint : joints) {
    skeleton_.joints.push_back({joint.name, joint.parent, joint.offset, joint.endSite});
  }
}

void BuiltinDance::Sample(double seconds, SkeletonPose& pose) const {
  SetRestPose(skeleton_, pose);
  const double t = std::fmod(seconds, kLoopSeconds);

  // Knees bend on every beat; the body sways over two beats and twists over four.
  const double bend = 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * t / kBeatSeconds);
  const double sway = std::sin(2.0 * std::numbers::pi * t / (2.0 * kBeatSeconds));
  const double twist = std::sin(2.0 * std::numbers::pi * t / (4.0 * kBeatSeconds));

  const double weight = WaveWeight(t);
  const ArmAngles left = Blend(RaiseTheRoof(bend), Wave(t, 1.0), weight);
  const ArmAngles right = Blend(RaiseTheRoof(bend), Wave(t, -1.0), weight);
  PoseArm(pose, kLeftArm, kLeftForeArm, 1.0, left);
  PoseArm(pose, kRightArm, kRightForeArm, -1.0, right);

  const double flex = 20.0 * bend;
  // In the wave bars each knee lifts in turn, on alternate beats.
  const double lift = weight * std::max(0.0, std::sin(2.0 * std::numbers::pi * t / (2.0 * kBeatSeconds)));
  const double otherLift = weight * std::max(0.0, -std::sin(2.0 * std::numbers::pi * t / (2.0 * kBeatSeconds)));
  PoseLeg(pose, kLeftUpLeg, kLeftLeg, kLeftFoot, flex + 35.0 * lift);
  PoseLeg(pose, kRightUpLeg, kRightLeg, kRightFoot, flex + 35.0 * otherLift);

  pose.localRotations[kHips] = RotationY(Radians(-6.0 * twist));
  pose.localRotations[kSpine] = RotationY(Radians(14.0 * twist)) * RotationZ(Radians(5.0 * sway));
  pose.localRotations[kChest] = RotationZ(Radians(4.0 * sway));
  pose.localRotations[kHead] = RotationZ(Radians(-7.0 * sway)) * RotationX(Radians(6.0 * bend));

  // The standing leg stays on the floor while the knees bend.
  const double drop = kLegLength * (1.0 - std::cos(Radians(flex)));
  pose.localTranslations[kHips] = {60.0 * sway, kHipHeight - drop, 0.0};
}

void BuiltinDance::SampleStanding(SkeletonPose& pose) const {
  SetRestPose(skeleton_, pose);
  const ArmAngles down{-75.0, 5.0, 0.0, 10.0};
  PoseArm(pose, kLeftArm, kLeftForeArm, 1.0, down);
  PoseArm(pose, kRightArm, kRightForeArm, -1.0, down);
}

}  // namespace replay
