/*
 * Picks people by plain scans that keep the best index so far: FollowedPerson goes by distance,
 * MostFullyInView by share of view and then by pose flag.
 */
#include "pose/PersonChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pose {

std::optional<std::size_t> FollowedPerson(const std::vector<Detection>& people, const Region& followed) {
  std::optional<std::size_t> nearest;
  double nearestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < people.size(); ++i) {
    const double distance =
        std::hypot(people[i].keypoints[0].x - followed.centerX, people[i].keypoints[0].y - followed.centerY);
    // Strictly less, so of two people equally far away the earlier one stays.
    if (distance <= 0.5 * followed.width && distance < nearestDistance) {
      nearestDistance = distance;
      nearest = i;
    }
  }
  return nearest;
}

double ShareInView(const ImageLandmark* landmarks, int count, int width, int height) {
  if (count <= 0) return 0.0;
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    const ImageLandmark& l = landmarks[i];
    const bool inside = l.x >= 0.0f && l.y >= 0.0f && l.x < static_cast<float>(width) && l.y < static_cast<float>(height);
    if (inside && l.visibility >= 0.5f) ++seen;
  }
  return static_cast<double>(seen) / count;
}

std::size_t MostFullyInView(const std::vector<Candidate>& candidates) {
  double most = 0.0;
  for (const Candidate& candidate : candidates) most = std::max(most, candidate.shareInView);
  std::size_t chosen = candidates.size();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The cut is relative to the best share: with shares 0.95, 0.88 and 0.80 it lies at 0.85, so
    // the third drops out and the pose flag decides between the first two.
    if (candidates[i].shareInView < most - kAlikeShareInView) continue;
    if (chosen == candidates.size() || candidates[i].poseFlag > candidates[chosen].poseFlag) chosen = i;
  }
  return chosen;
}

}  // namespace pose
