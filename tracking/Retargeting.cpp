/*
 * Each frame takes one path: the sensor advances, the first listed user's joints go into a sample
 * on the stack, and that sample drives three bone maps and the body position. The tracking state
 * rises stage by stage, so an early return leaves the last stage reached, with bones and position
 * as they were.
 */
#include "tracking/Retargeting.h"

#include "app/Application.h"
#include "model/BonePose.h"
#include "tracking/SensorSession.h"

// An entry's index is its slot number, which kTorsoSlot and kRetargetSteps rely on, so reorder
// them together.
const XnSkeletonJoint kJointSampleJoints[kJointSampleSlots] = {
    XN_SKEL_HEAD,           XN_SKEL_NECK,        XN_SKEL_TORSO,      XN_SKEL_LEFT_SHOULDER,
    XN_SKEL_LEFT_ELBOW,     XN_SKEL_LEFT_HAND,   XN_SKEL_RIGHT_SHOULDER, XN_SKEL_RIGHT_ELBOW,
    XN_SKEL_RIGHT_HAND,     XN_SKEL_LEFT_HIP,    XN_SKEL_LEFT_KNEE,  XN_SKEL_LEFT_FOOT,
    XN_SKEL_RIGHT_HIP,      XN_SKEL_RIGHT_KNEE,  XN_SKEL_RIGHT_FOOT,
};

namespace {

constexpr int kUserListCapacity = 15;
constexpr float kConfidenceThreshold = 0.5f;

// The nine steps in their order: the sensor joint's slot and the bone it drives, sides crossed.
struct RetargetStep {
  int slot;
  // A member pointer lets one table serve all three maps.
  Bone* JointBoneMap::*bone;
};
// Slot 3, for example, samples XN_SKEL_LEFT_SHOULDER and drives rightShoulder. Head, neck, hands
// and feet are sampled but have no step.
constexpr RetargetStep kRetargetSteps[kJointBoneCount] = {
    {2, &JointBoneMap::torso},          {3, &JointBoneMap::rightShoulder},
    {4, &JointBoneMap::rightElbow},     {6, &JointBoneMap::leftShoulder},
    {7, &JointBoneMap::leftElbow},      {9, &JointBoneMap::rightHip},
    {10, &JointBoneMap::rightKnee},     {12, &JointBoneMap::leftHip},
    {13, &JointBoneMap::leftKnee},
};

}  // namespace

void UpdateTracking(Application& application) {
  UpdateTracking(TrackingTargets{application.centerJoints, application.leftJoints,
                                 application.rightJoints, application.bodyPosition,
                                 application.trackingState});
}

void UpdateTracking(const TrackingTargets& targets) {
  targets.trackingState = NoUser;
  const SensorSession& session = GetSensorSession();
  // Blocks until the generating nodes have new data, so the sensor's rate limits the caller's.
  xnWaitAndUpdateAll(session.context);

  XnUserID users[kUserListCapacity];
  // Goes in as the room in users and comes back as the number of ids written.
  XnUInt16 count = kUserListCapacity;
  // A failed listing delivers no user ids: the frame has nobody.
  if (xnGetUsers(session.userGenerator, users, &count) != XN_STATUS_OK || count == 0) return;

  targets.trackingState = UserFound;
  JointSample sample;
  if (SampleJoints(users[0], sample) != 0) return;

  targets.trackingState = SkeletonTracked;
  ApplyJointSample(sample, targets.centerJoints);
  ApplyJointSample(sample, targets.leftJoints);
  ApplyJointSample(sample, targets.rightJoints);
  TakeBodyPosition(sample, targets.bodyPosition);
}

std::int32_t SampleJoints(XnUserID user, JointSample& sample) {
  const XnNodeHandle userGenerator = GetSensorSession().userGenerator;
  if (!xnIsSkeletonTracking(userGenerator, user)) return -1;
  for (int slot = 0; slot < kJointSampleSlots; ++slot) {
    XnSkeletonJointTransformation& joint = sample.joints[slot];
    if (xnGetSkeletonJoint(userGenerator, user, kJointSampleJoints[slot], &joint) !=
        XN_STATUS_OK) {
      // The caller's sample starts uninitialized; zeroing gives a failed joint confidence 0, so
      // the threshold tests skip it while the other joints still count.
      joint = XnSkeletonJointTransformation{};
    }
  }
  return 0;
}

void ApplyJointSample(const JointSample& sample, const JointBoneMap& map) {
  Matrix4 rotation;
  for (const RetargetStep& step : kRetargetSteps) {
    const XnSkeletonJointOrientation& orientation = sample.joints[step.slot].orientation;
    // Written so that a confidence that is not a number skips the step too.
    if (!(orientation.fConfidence > kConfidenceThreshold)) continue;
    rotation = JointOrientationToMatrix(orientation.orientation.elements);
    // The map's pointer is dereferenced here, so the bones named in the table must be set before
    // tracking runs.
    SetBoneWorldRotation(*(map.*step.bone), rotation);
  }
}

void TakeBodyPosition(const JointSample& sample, float3& bodyPosition) {
  const XnSkeletonJointPosition& torso = sample.joints[kTorsoSlot].position;
  if (!(torso.fConfidence > kConfidenceThreshold)) return;
  // OpenNI positions are in millimetres: a torso at Z = 1500 gives z = 150.
  bodyPosition.x = torso.position.X / 10.0f;
  bodyPosition.y = torso.position.Y / 10.0f;
  bodyPosition.z = torso.position.Z / 10.0f;
}

Matrix4 JointOrientationToMatrix(const XnFloat (&e)[9]) {
  Matrix4 matrix = Matrix4::Identity();
  for (int row = 0; row < 3; ++row) {
    // For row 1, column 0 this reads e[1], which OpenNI holds at row 0, column 1.
    for (int column = 0; column < 3; ++column) matrix.m[row][column] = e[3 * column + row];
  }
  return matrix;
}
