/*
 * Turns one moment of a BVH file into the joint sample that retargeting takes. The clip is sampled
 * twice into the same pose buffer: first at time 0 to fix the body's placement, then at the
 * requested time, to be mapped with that placement and copied slot by slot into OpenNI's
 * structures. A failure to read the file or place the body returns before the moment is touched.
 */
#include "tools/PreviewPose.h"

#include <algorithm>

#include "replay/BodyMapping.h"
#include "replay/BvhClip.h"

namespace {

constexpr XnFloat kFullConfidence = 1.0f;

// Every slot's joint is one of the fifteen.
body::Joint BodyJointOf(XnSkeletonJoint joint) {
  return body::JointFromOpenNi(joint).value_or(body::Joint::Torso);
}

XnSkeletonJointTransformation Transformation(const replay::JointState& joint) {
  XnSkeletonJointTransformation out{};
  out.position.position = {static_cast<XnFloat>(joint.position.x()),
                           static_cast<XnFloat>(joint.position.y()),
                           static_cast<XnFloat>(joint.position.z())};
  out.position.fConfidence = kFullConfidence;
  // Row-major, as OpenNI reports it.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Row 1, column 2 lands in element 5.
      out.orientation.orientation.elements[3 * r + c] =
          static_cast<XnFloat>(joint.orientation(r, c));
    }
  }
  out.orientation.fConfidence = kFullConfidence;
  return out;
}

}  // namespace

bool SampleMotionFile(const std::string& bvhPath, double seconds, MotionMoment& moment,
                      std::string& error, double distanceMm) {
  replay::BvhMotion motion;
  if (!replay::ReadBvhFile(bvhPath, motion, error)) return false;
  const replay::BvhClip clip(std::move(motion));
  const std::size_t joints = clip.GetSkeleton().joints.size();
  replay::SkeletonPose pose;
  // One entry per skeleton joint, sized before the first Sample and reused by the second.
  pose.localRotations.resize(joints);
  pose.localTranslations.resize(joints);

  // The body is placed from the motion's first pose, as the replay sensor places it.
  clip.Sample(0.0, pose);
  replay::BodyMapper mapper;
  replay::BodyPlacement placement;
  placement.distanceMm = distanceMm;
  if (!mapper.Init(clip.GetSkeleton(), pose, placement, error)) {
    error = bvhPath + ": " + error;
    return false;
  }
  moment.duration = std::max(0.0, clip.Duration());
  // The duration was raised to at least 0 first because clamp needs its low bound not above its
  // high one. In a 4-second motion, 9 becomes 4.
  moment.seconds = std::clamp(seconds, 0.0, moment.duration);
  clip.Sample(moment.seconds, pose);
  replay::BodyPose posed;
  mapper.Map(pose, posed);
  for (int slot = 0; slot < kJointSampleSlots; ++slot) {
    moment.sample.joints[slot] = Transformation(posed[BodyJointOf(kJointSampleJoints[slot])]);
  }
  return true;
}
