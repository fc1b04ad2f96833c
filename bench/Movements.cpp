/*
 * Turns a few key poses into the bench's movements as BVH text. BenchMovements() gives each
 * movement its poses and times, Held() or Make() puts them behind the shared opening of standing
 * and Psi, and Bvh() samples the keys once a frame through At() and Between(). Keys must be in
 * ascending time order, because At() takes the first one that is not earlier than the moment asked
 * for.
 */
#include "bench/Movements.h"

#include <map>
#include <vector>

#include "replay/testing/TestMotions.h"

namespace bench {
namespace {

struct Turn {
  double z = 0.0, y = 0.0, x = 0.0;  // degrees, applied about Z, then Y, then X
};

// A key pose: the joints turned from the T-pose, and where the hips are (centimetres; the
// figure faces +Z, its left is +X).
struct Pose {
  std::map<std::string, Turn> turns;
  double rootX = 0.0, rootY = 80.0, rootZ = 0.0;

  // Works on a copy, so calls chain and the starting pose stays as it was. A joint already turned
  // gets the new turn in place of the old one: ArmsDown().With("RightArm", {0, 90, 0}) drops the
  // 80 degrees about Z.
  Pose With(const std::string& joint, Turn turn) const {
    Pose pose = *this;
    pose.turns[joint] = turn;
    return pose;
  }
};

struct Key {
  double seconds;
  Pose pose;
};

double Mix(double a, double b, double t) { return a + (b - a) * t; }

// Blends the hips' place and each angle linearly. A joint that only one pose names counts as
// unturned in the other: LeftArm at -80 degrees against a pose without it gives -40 at t = 0.5.
Pose Between(const Pose& a, const Pose& b, double t) {
  Pose pose;
  pose.rootX = Mix(a.rootX, b.rootX, t);
  pose.rootY = Mix(a.rootY, b.rootY, t);
  pose.rootZ = Mix(a.rootZ, b.rootZ, t);
  std::map<std::string, Turn> all = a.turns;
  for (const auto& [joint, turn] : b.turns) all.emplace(joint, Turn{});
  for (const auto& [joint, unused] : all) {
    const auto inA = a.turns.find(joint), inB = b.turns.find(joint);
    const Turn from = inA == a.turns.end() ? Turn{} : inA->second;
    const Turn to = inB == b.turns.end() ? Turn{} : inB->second;
    pose.turns[joint] = {Mix(from.z, to.z, t), Mix(from.y, to.y, t), Mix(from.x, to.x, t)};
  }
  return pose;
}

// The end poses hold before the first key and after the last, so keys must not be empty. Between
// Psi at 2.6 s and a pose at 3.1 s, the moment 2.85 s gives t = 0.25 / 0.5 = 0.5.
Pose At(const std::vector<Key>& keys, double seconds) {
  if (seconds <= keys.front().seconds) return keys.front().pose;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (seconds <= keys[i].seconds) {
      const double span = keys[i].seconds - keys[i - 1].seconds;
      const double t = span > 0.0 ? (seconds - keys[i - 1].seconds) / span : 1.0;
      return Between(keys[i - 1].pose, keys[i].pose, t);
    }
  }
  return keys.back().pose;
}

std::string Bvh(const std::vector<Key>& keys) {
  // A second past the compared span, so the last pictures are never at the clip's end.
  const int frames = static_cast<int>((kMovementEnd + 1.0) / kMovementFrameSeconds);
  std::vector<replay::SkeletonFrame> skeletonFrames;
  for (int frame = 0; frame < frames; ++frame) {
    const Pose pose = At(keys, frame * kMovementFrameSeconds);
    replay::SkeletonFrame skeletonFrame{pose.rootX, pose.rootY, pose.rootZ, {}};
    for (const auto& [joint, turn] : pose.turns) {
      skeletonFrame.turns.push_back({joint, turn.z, turn.y, turn.x});
    }
    skeletonFrames.push_back(skeletonFrame);
  }
  return replay::SkeletonBvh(skeletonFrames, kMovementFrameSeconds);
}

Pose ArmsDown() { return Pose{}.With("LeftArm", {-80, 0, 0}).With("RightArm", {80, 0, 0}); }
Pose Psi() { return Pose{}.With("LeftForeArm", {90, 0, 0}).With("RightForeArm", {-90, 0, 0}); }

// Standing, the calibration pose, then the movement's own keys from kMovementPsiLeft on.
Movement Make(const std::string& name, bool held, std::vector<Key> movement) {
  // The arms rise from 0.6 to 0.8 s, and the two equal Psi keys keep them still until 2.6 s, so
  // the movement's own keys have to come later than that.
  std::vector<Key> keys{{0.0, ArmsDown()}, {0.6, ArmsDown()}, {kMovementPsiTaken, Psi()}, {kMovementPsiLeft, Psi()}};
  keys.insert(keys.end(), movement.begin(), movement.end());
  return {name, held, Bvh(keys)};
}

// A pose reached when the compared span starts, then held.
Movement Held(const std::string& name, const Pose& pose) {
  return Make(name, true, {{kMovementFrom, pose}, {kMovementEnd + 1.0, pose}});
}

}  // namespace

std::vector<Movement> BenchMovements() {
  std::vector<Movement> movements;
  movements.push_back(Held("arms up", Pose{}.With("LeftArm", {85, 0, 0}).With("RightArm", {-85, 0, 0})));
  movements.push_back(Held("arms forward", Pose{}.With("LeftArm", {0, -90, 0}).With("RightArm", {0, 90, 0})));
  movements.push_back(Held("arms down", ArmsDown()));
  movements.push_back(Held("arms out", Pose{}));
  // A forearm inherits its upper arm's turn: -50 and -103 degrees make about -153, which points
  // the left forearm inwards and down.
  movements.push_back(Held("hands on hips", Pose{}
                                                .With("LeftArm", {-50, 15, 0})
                                                .With("LeftForeArm", {-103, 0, 0})
                                                .With("RightArm", {50, -15, 0})
                                                .With("RightForeArm", {103, 0, 0})));
  movements.push_back(Held("forearms forward", Pose{}
                                                   .With("LeftArm", {-70, 0, 0})
                                                   .With("LeftForeArm", {0, -90, 0})
                                                   .With("RightArm", {70, 0, 0})
                                                   .With("RightForeArm", {0, 90, 0})));
  movements.push_back(Held("one arm to the camera", ArmsDown().With("RightArm", {0, 90, 0})));
  // Thighs 45 degrees forward, shins as far back, so the feet stay under the knees' start.
  Pose squat = Pose{}
                   .With("LeftArm", {0, -90, 0})
                   .With("RightArm", {0, 90, 0})
                   .With("Spine", {0, 0, 25})
                   .With("LeftUpLeg", {0, 0, -45})
                   .With("LeftLeg", {0, 0, 90})
                   .With("RightUpLeg", {0, 0, -45})
                   .With("RightLeg", {0, 0, 90});
  // The hips sink to about 56.6 cm, as much as the bent legs lose in height, which keeps the feet
  // at floor level.
  squat.rootY = 80.0 - 80.0 * 0.29289;  // 80 (1 - cos 45)
  movements.push_back(Held("squat", squat));
  movements.push_back(Held("leg forward", ArmsDown().With("LeftUpLeg", {0, 0, -45})));
  movements.push_back(Held("lean aside", ArmsDown().With("Spine", {20, 0, 0})));
  Pose turned = ArmsDown().With("Hips", {0, 45, 0});
  // The turn runs from 2.8 to 4.0 s, so a quarter of it, 11.25 degrees, is done when the compared
  // span starts at 3.1 s.
  movements.push_back(Make("turn 45 degrees", false, {{kMovementFrom - 0.3, ArmsDown()}, {kMovementFrom + 0.9, turned},
                                                      {kMovementEnd + 1.0, turned}}));
  Pose stepping = ArmsDown().With("LeftUpLeg", {15, 0, 0});
  stepping.rootX = 20.0;
  Pose stepped = ArmsDown();
  stepped.rootX = 40.0;
  movements.push_back(Make("side step", false, {{kMovementFrom, ArmsDown()}, {kMovementFrom + 0.35, stepping},
                                                {kMovementFrom + 0.7, stepped}, {kMovementEnd + 1.0, stepped}}));
  return movements;
}

}  // namespace bench
