/*
 * Splits each bone into a direction and a length, filters the direction's three components
 * separately, and rebuilds the points from the hips outward. Apply first records every bone from
 * the untouched points, then overwrites points in table order, so a filtered parent carries its
 * children along. The filters keep their state in bones_ from call to call until Reset.
 */
#include "camera/BoneSmoothing.h"

#include <array>
#include <iterator>
#include <utility>

namespace camera {
namespace {

constexpr int kHips = -1;

// Parents before children.
constexpr std::pair<int, int> kBones[] = {
    {kHips, kLeftHip},          {kHips, kRightHip},           {kHips, kLeftShoulder},
    {kHips, kRightShoulder},    {kHips, kLeftEar},            {kHips, kRightEar},
    {kLeftShoulder, kLeftElbow}, {kRightShoulder, kRightElbow}, {kLeftElbow, kLeftWrist},
    {kRightElbow, kRightWrist}, {kLeftWrist, kLeftIndex},      {kRightWrist, kRightIndex},
    {kLeftWrist, kLeftPinky},   {kRightWrist, kRightPinky},    {kLeftHip, kLeftKnee},
    {kRightHip, kRightKnee},    {kLeftKnee, kLeftAnkle},       {kRightKnee, kRightAnkle},
    {kLeftAnkle, kLeftFootIndex}, {kRightAnkle, kRightFootIndex},
};

bool Seen(const LandmarkFrame& frame, int landmark) {
  // The point between the hips has no landmark, and -1 must not index the image array, so it
  // counts as seen only when both hips do.
  if (landmark == kHips) return Seen(frame, kLeftHip) && Seen(frame, kRightHip);
  return frame.image[landmark].visibility >= kSeenVisibility;
}

}  // namespace

BoneSmoothing::BoneSmoothing(const BoneFilterSettings& settings) {
  for (const auto& [from, to] : kBones) {
    // Added in table order, so index i means the same bone here and in Apply's seenBones.
    bones_.push_back({from, to,
                      {pose::OneEuroFilter(settings.minCutoff, settings.beta, settings.derivativeCutoff),
                       pose::OneEuroFilter(settings.minCutoff, settings.beta, settings.derivativeCutoff),
                       pose::OneEuroFilter(settings.minCutoff, settings.beta, settings.derivativeCutoff)}});
  }
}

void BoneSmoothing::Apply(const LandmarkFrame& frame, LandmarkPoints& points, double seconds) {
  const Eigen::Vector3d hips = 0.5 * (points[kLeftHip] + points[kRightHip]);
  // Each bone as it was seen, before any parent moves; on the stack, since this runs every picture.
  std::array<Eigen::Vector3d, std::size(kBones)> seenBones;
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const Bone& bone = bones_[i];
    seenBones[i] = points[bone.to] - (bone.from == kHips ? hips : points[bone.from]);
  }
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    Bone& bone = bones_[i];
    const double length = seenBones[i].norm();
    // The negated test also catches a NaN length; a zero one would divide by zero below.
    if (!Seen(frame, bone.from) || !Seen(frame, bone.to) || !(length > 0.0)) {
      for (pose::OneEuroFilter& axis : bone.axes) axis.Reset();
      continue;
    }
    const Eigen::Vector3d direction = seenBones[i] / length;
    Eigen::Vector3d filtered;
    for (int a = 0; a < 3; ++a) filtered[a] = bone.axes[a].Filter(static_cast<float>(direction[a]), seconds);
    // Filtering per axis loses unit length: halfway between (1,0,0) and (0,1,0) is (0.5,0.5,0),
    // norm 0.71, hence the normalizing below. Opposite directions can cancel to almost nothing,
    // and then the unfiltered one stands in.
    if (!(filtered.norm() > 1e-6)) filtered = direction;
    const Eigen::Vector3d from = bone.from == kHips ? hips : points[bone.from];
    points[bone.to] = from + filtered.normalized() * length;
  }
}

void BoneSmoothing::Reset() {
  for (Bone& bone : bones_) {
    for (pose::OneEuroFilter& axis : bone.axes) axis.Reset();
  }
}

}  // namespace camera
