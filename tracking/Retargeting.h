#pragma once
// Once per drawn frame: let the sensor advance, sample the first listed user's joints and, when
// that user's skeleton is tracked, turn nine joint orientations into bone rotations of all three
// models (crossing sides: the user's left drives the model's right) and take the torso position,
// scaled down by 10, as the body position. Nothing here allocates.
#include <XnTypes.h>

#include <cstdint>

#include "model/BoneModel.h"
#include "platform/Math.h"
#include "tracking/TrackingState.h"

struct Application;

constexpr int kJointSampleSlots = 15;

// The joint of each slot of a JointSample: OpenNI's full-body profile in a fixed order.
extern const XnSkeletonJoint kJointSampleJoints[kJointSampleSlots];

// Slots of the joints that something reads.
constexpr int kTorsoSlot = 2;

struct JointSample {
  XnSkeletonJointTransformation joints[kJointSampleSlots];
};

// The parts of the Application one frame of tracking reads and writes.
struct TrackingTargets {
  JointBoneMap& centerJoints;
  JointBoneMap& leftJoints;
  JointBoneMap& rightJoints;
  float3& bodyPosition;
  TrackingState& trackingState;
};

// One frame of tracking on the Application's maps, bodyPosition and trackingState.
void UpdateTracking(Application& application);
void UpdateTracking(const TrackingTargets& targets);

// 0 with the sample filled when the user's skeleton is tracked, else -1 with the sample left
// untouched. A joint OpenNI did not deliver is all zero: confidence 0.
std::int32_t SampleJoints(XnUserID user, JointSample& sample);

// Drives the nine mapped bones whose orientation confidence is above 0.5 (strictly; not a
// number never is), torso first, then each limb from its upper joint down.
void ApplyJointSample(const JointSample& sample, const JointBoneMap& map);

// The torso position divided by 10 when its confidence is above 0.5 (strictly); otherwise the
// body position stays.
void TakeBodyPosition(const JointSample& sample, float3& bodyPosition);

// OpenNI's row-major 3x3 orientation e[0..8] as a matrix for row vectors: the transpose, with
// the fourth row and column of the identity (entry (r, c) is e[3c + r]).
Matrix4 JointOrientationToMatrix(const XnFloat (&orientation)[9]);
