#include "tools/PreviewPose.h"

#include <algorithm>

#include "replay/BodyMapping.h"
#include "replay/BvhClip.h"

namespace {

constexpr XnFloat kFullConfidence = 1.0f;

struct JointPair {
  XnSkeletonJoint sensorJoint;
  replay::BodyJoint bodyJoint;
};

constexpr JointPair kBodyJointOf[] = {
    {XN_SKEL_HEAD, replay::BodyJoint::Head},
    {XN_SKEL_NECK, replay::BodyJoint::Neck},
    {XN_SKEL_TORSO, replay::BodyJoint::Torso},
    {XN_SKEL_LEFT_SHOULDER, replay::BodyJoint::LeftShoulder},
    {XN_SKEL_LEFT_ELBOW, replay::BodyJoint::LeftElbow},
    {XN_SKEL_LEFT_HAND, replay::BodyJoint::LeftHand},
    {XN_SKEL_RIGHT_SHOULDER, replay::BodyJoint::RightShoulder},
    {XN_SKEL_RIGHT_ELBOW, replay::BodyJoint::RightElbow},
    {XN_SKEL_RIGHT_HAND, replay::BodyJoint::RightHand},
    {XN_SKEL_LEFT_HIP, replay::BodyJoint::LeftHip},
    {XN_SKEL_LEFT_KNEE, replay::BodyJoint::LeftKnee},
    {XN_SKEL_LEFT_FOOT, replay::BodyJoint::LeftFoot},
    {XN_SKEL_RIGHT_HIP, replay::BodyJoint::RightHip},
    {XN_SKEL_RIGHT_KNEE, replay::BodyJoint::RightKnee},
    {XN_SKEL_RIGHT_FOOT, replay::BodyJoint::RightFoot},
};

replay::BodyJoint BodyJointOf(XnSkeletonJoint joint) {
  for (const JointPair& pair : kBodyJointOf) {
    if (pair.sensorJoint == joint) return pair.bodyJoint;
  }
  return replay::BodyJoint::Torso;  // every slot's joint is in the table
}

XnSkeletonJointTransformation Transformation(const replay::JointState& joint) {
  XnSkeletonJointTransformation out{};
  out.position.position = {static_cast<XnFloat>(joint.position.x),
                           static_cast<XnFloat>(joint.position.y),
                           static_cast<XnFloat>(joint.position.z)};
  out.position.fConfidence = kFullConfidence;
  // Row-major, as OpenNI reports it.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.orientation.orientation.elements[3 * r + c] =
          static_cast<XnFloat>(joint.orientation.m[r][c]);
    }
  }
  out.orientation.fConfidence = kFullConfidence;
  return out;
}

}  // namespace

bool SampleMotionFile(const std::string& bvhPath, double seconds, MotionMoment& moment,
                      std::string& error) {
  replay::BvhMotion motion;
  if (!replay::ReadBvhFile(bvhPath, motion, error)) return false;
  const replay::BvhClip clip(std::move(motion));
  const std::size_t joints = clip.GetSkeleton().joints.size();
  replay::SkeletonPose pose;
  pose.localRotations.resize(joints);
  pose.localTranslations.resize(joints);

  // The body is placed from the motion's first pose, as the replay sensor places it.
  clip.Sample(0.0, pose);
  replay::BodyMapper mapper;
  if (!mapper.Init(clip.GetSkeleton(), pose, replay::BodyPlacement{}, error)) {
    error = bvhPath + ": " + error;
    return false;
  }
  moment.duration = std::max(0.0, clip.Duration());
  moment.seconds = std::clamp(seconds, 0.0, moment.duration);
  clip.Sample(moment.seconds, pose);
  replay::BodyPose body;
  mapper.Map(pose, body);
  for (int slot = 0; slot < kJointSampleSlots; ++slot) {
    moment.sample.joints[slot] = Transformation(body[BodyJointOf(kJointSampleJoints[slot])]);
  }
  return true;
}
