#pragma once
// Which of the people the detector finds the pipeline follows: the one it followed before, when
// one of them stands where that person was last found; else the one most fully in view, so that
// a person cut off by the picture's edge or half hidden is not taken over one seen whole, and
// among those as fully in view the most likely. How fully a person is in view is the landmark
// network's to say: the detector sees a part of a person as a smaller whole one.
#include <cstddef>
#include <optional>
#include <vector>

#include "pose/PoseDetector.h"
#include "pose/PoseFrame.h"

namespace pose {

// The index of the person whose hips' midpoint lies within half the followed region's side of
// its centre, the nearest if several do; none otherwise.
std::optional<std::size_t> FollowedPerson(const std::vector<Detection>& people, const Region& followed);

// The share, 0 to 1, of the body's landmarks that the network sees (visibility 0.5 or more)
// inside a picture of that size.
double ShareInView(const ImageLandmark* landmarks, int count, int width, int height);

// A person the landmark network looked at: how much of them it sees, and how surely it is a person.
struct Candidate {
  double shareInView = 0.0;
  float poseFlag = 0.0f;
};

// Shares of view closer than this count as alike, and the pose flag decides between them.
constexpr double kAlikeShareInView = 0.1;

// The index of the candidate most fully in view (candidates must not be empty).
std::size_t MostFullyInView(const std::vector<Candidate>& candidates);

}  // namespace pose
