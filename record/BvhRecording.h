#pragma once
// Turns the frames recorded of one user into BVH text in the CMU convention: Y up, the rest pose a
// T-pose facing +Z with the actor's left at +X, centimetres, the floor (Y = 0) 1 m below the
// sensor, where the replay sensor and the module shell put it.
//
// The hierarchy follows OpenNI's skeleton, the torso its root: every tracked joint is one BVH
// joint whose world rotation is the joint's orientation (turned into BVH coordinates), so the
// replay module reads back each orientation as it was recorded. Along the limbs (elbows, hands,
// knees, feet) a joint hangs from its parent's bone, whose length is the user's mean; the joints
// where the limbs, the neck and the head meet the body carry position channels as well, as
// trackers move them against each other (a bending spine, shrugging shoulders).
#include <span>
#include <string>

#include "record/BodySample.h"

namespace record {

struct BvhText {
  std::string text;
  int frames = 0;
  // The rest pose's height, millimetres: the replay sensor's `height` setting that plays the
  // recording at its own size.
  double restHeightMm = 0.0;
};

// The frames as a BVH motion, one every frameSeconds; frames must not be empty.
BvhText WriteBvh(std::span<const BodySample> frames, double frameSeconds);

}  // namespace record
