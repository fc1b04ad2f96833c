/*
 * Answers OpenNI's user, skeleton and pose detection calls from a scripted flow and the scene's
 * bodies. UpdateData drives it: when core_ reports a new frame, the label picture is copied and
 * flow_ advances with this object as the receiver of its events. The event methods log what
 * happened and pass it to the registered handlers. Queries read the flow's state and the scene's
 * current bodies, while requests such as calibration go to flow_ and return as OpenNI status
 * codes. Bodies and confidences are indexed by body slot, but activeJoints_ by OpenNI's joint
 * number, so the two must not be mixed.
 */
#include "replay/ReplayUserGenerator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace replay {
namespace {

// OpenNI's joint of each body slot.
constexpr std::array<XnSkeletonJoint, body::kJointCount> kSlotJoints = [] {
  // Built at compile time by walking all body joints, this table is the reverse of BodySlot: a
  // slot gives the OpenNI joint. Loops over it visit exactly the joints the replay body has.
  std::array<XnSkeletonJoint, body::kJointCount> joints{};
  for (body::Joint joint : body::kAllJoints) {
    joints[static_cast<std::size_t>(body::IndexOf(joint))] =
        static_cast<XnSkeletonJoint>(body::OpenNiJoint(joint));
  }
  return joints;
}();
// Two sample entries are checked at compile time, so a changed joint numbering stops the build
// instead of mixing up limbs.
static_assert(kSlotJoints[body::IndexOf(body::Joint::LeftShoulder)] == XN_SKEL_LEFT_SHOULDER);
static_assert(kSlotJoints[body::IndexOf(body::Joint::RightFoot)] == XN_SKEL_RIGHT_FOOT);

// Decides by the numeric order of OpenNI's joint enum, where head, neck and torso come first, then
// the arms, then the legs from the left hip on. The torso is 3 and the right hand 15, so both are
// in the upper profile; the torso is named separately for the lower one, which otherwise starts at
// the left hip, 17.
bool InProfile(XnSkeletonProfile profile, XnSkeletonJoint joint) {
  switch (profile) {
    case XN_SKEL_PROFILE_ALL:
      return true;
    case XN_SKEL_PROFILE_UPPER:
      return joint <= XN_SKEL_RIGHT_HAND;
    case XN_SKEL_PROFILE_LOWER:
      return joint == XN_SKEL_TORSO || joint >= XN_SKEL_LEFT_HIP;
    case XN_SKEL_PROFILE_HEAD_HANDS:
      return joint == XN_SKEL_HEAD || joint == XN_SKEL_LEFT_HAND || joint == XN_SKEL_RIGHT_HAND;
    // XN_SKEL_PROFILE_NONE ends up here, so choosing it switches all the body's joints off.
    default:
      return false;
  }
}

// Translates the flow's answer for OpenNI callers. The switch has no default, which lets a
// compiler warn when a FlowResult is added without a case; the return after it covers values
// outside the enum.
XnStatus FromFlow(FlowResult result) {
  switch (result) {
    case FlowResult::Ok:
      return XN_STATUS_OK;
    case FlowResult::NoSuchUser:
      return XN_STATUS_NO_SUCH_USER;
    case FlowResult::NotCalibrated:
      return XN_STATUS_INVALID_OPERATION;
  }
  return XN_STATUS_ERROR;
}

// Gives the reason for the newer completion event. OnCalibrationEnd also derives a plain success
// flag from the same result, so Success must stay the one case that maps to OK.
XnCalibrationStatus CalibrationStatus(CalibrationResult result) {
  switch (result) {
    case CalibrationResult::Success:
      return XN_CALIBRATION_STATUS_OK;
    case CalibrationResult::NotInPose:
      return XN_CALIBRATION_STATUS_POSE;
    case CalibrationResult::ManualAbort:
      return XN_CALIBRATION_STATUS_MANUAL_ABORT;
  }
  return XN_CALIBRATION_STATUS_POSE;
}

std::string Id(XnUserID user) { return std::to_string(user); }

}  // namespace

ReplayUserGenerator::ReplayUserGenerator(std::shared_ptr<ReplayScene> scene)
    : core_(std::move(scene), "user"), flow_(core_.Scene().Settings()) {
  // The body's joints all start active, so an application that never chooses a profile gets the
  // full skeleton.
  for (XnSkeletonJoint joint : kSlotJoints) activeJoints_[joint] = true;
  // Taking the labels now gives GetUserPixels a picture even before the first UpdateData.
  labels_ = core_.Scene().Labels();
}

// Support follows the settings, not the code present: both interfaces are implemented, but either
// can be hidden. The interface getters below read the same flags, so the two answers agree.
XnBool ReplayUserGenerator::IsCapabilitySupported(const XnChar* capability) {
  const ReplaySettings& settings = core_.Scene().Settings();
  if (std::strcmp(capability, XN_CAPABILITY_SKELETON) == 0) return settings.claimsSkeleton;
  if (std::strcmp(capability, XN_CAPABILITY_POSE_DETECTION) == 0) {
    return settings.claimsPoseDetection;
  }
  return FALSE;
}

xn::ModuleSkeletonInterface* ReplayUserGenerator::GetSkeletonInterface() {
  // The object itself is the interface, so the pointer is valid only as long as the generator and
  // is not the caller's to delete.
  return core_.Scene().Settings().claimsSkeleton ? this : nullptr;
}

xn::ModulePoseDetectionInteface* ReplayUserGenerator::GetPoseDetectionInteface() {
  return core_.Scene().Settings().claimsPoseDetection ? this : nullptr;
}

// A call without a new frame succeeds and changes nothing, so the flow advances at most once per
// call and no event is raised for a frame already handled.
XnStatus ReplayUserGenerator::UpdateData() {
  if (!core_.UpdateData()) return XN_STATUS_OK;
  // The labels are copied because another generator may move the shared scene on before this one
  // updates. They are copied before the flow advances, so a handler that asks for user pixels
  // during an event gets the new frame's picture.
  labels_ = core_.Scene().Labels();
  flow_.Advance(core_.Scene().Now(), *this);
  return XN_STATUS_OK;
}

// ---- Users

XnUInt16 ReplayUserGenerator::GetNumberOfUsers() {
  // With no buffer and capacity 0, ListUsers still returns how many users there are.
  return static_cast<XnUInt16>(flow_.ListUsers(nullptr, 0));
}

// On entry count is the capacity of users, on success the number written. ListUsers returns the
// full number, so 2 users with room for 1 is reported as an overflow, and count then keeps the
// caller's value.
XnStatus ReplayUserGenerator::GetUsers(XnUserID* users, XnUInt16& count) {
  const int listed = flow_.ListUsers(users, count);
  if (listed > count) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  count = static_cast<XnUInt16>(listed);
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::GetCoM(XnUserID user, XnPoint3D& centerOfMass) {
  if (!flow_.IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  // The torso joint's position serves as the centre of mass. It comes from the output body, so it
  // follows mirroring.
  const Vec3 torso = core_.Scene().Body(user)[body::Joint::Torso].position;
  centerOfMass = {static_cast<XnFloat>(torso.x()), static_cast<XnFloat>(torso.y()),
                  static_cast<XnFloat>(torso.z())};
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::GetUserPixels(XnUserID user, XnSceneMetaData* scene) {
  // The whole chain of output structures must be supplied by the caller, as the code below writes
  // into them; only the pixel data is provided from here.
  if (scene == nullptr || scene->pMap == nullptr || scene->pMap->pOutput == nullptr) {
    return XN_STATUS_NULL_OUTPUT_PTR;
  }
  if (user != 0 && !flow_.IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  // User 0 asks for every user's pixels; any other id for that user's alone.
  userPixels_ = labels_;
  // Filtering works on the copy, so labels_ stays complete for the next request. Pixels carry the
  // user's id as their label: asking for user 2 keeps the 2s and turns the rest into 0, the
  // background.
  if (user != 0) {
    for (XnLabel& label : userPixels_) {
      if (label != user) label = 0;
    }
  }
  const OutputMode& mode = core_.Scene().Mode();
  XnMapMetaData& map = *scene->pMap;
  map.pOutput->nTimestamp = core_.Timestamp();
  map.pOutput->nFrameID = core_.FrameId();
  // The size is in bytes: 640 x 480 labels of 2 bytes make 614400.
  map.pOutput->nDataSize = static_cast<XnUInt32>(userPixels_.size() * sizeof(XnLabel));
  map.pOutput->bIsNew = TRUE;
  map.Res = {static_cast<XnUInt32>(mode.width), static_cast<XnUInt32>(mode.height)};
  // The picture is never cropped, so full resolution equals resolution and the offset is zero.
  map.FullRes = map.Res;
  map.Offset = {0, 0};
  map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
  map.nFPS = static_cast<XnUInt32>(mode.framesPerSecond);
  // The pointer leads into userPixels_, which the generator owns and the next GetUserPixels call
  // overwrites. A caller that needs pictures of two users at once has to copy the first.
  scene->pData = userPixels_.data();
  return XN_STATUS_OK;
}

// Both handlers are stored as one entry under one handle, so they are removed together. Either may
// be null, because the event methods test them before calling.
XnStatus ReplayUserGenerator::RegisterUserCallbacks(XnModuleUserHandler newUser,
                                                    XnModuleUserHandler lostUser, void* cookie,
                                                    XnCallbackHandle& handle) {
  Log("RegisterUserCallbacks");
  handle = userCallbacks_.Add({newUser, lostUser}, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterUserCallbacks(XnCallbackHandle handle) {
  userCallbacks_.Remove(handle);
}

// Exit and re-entry have lists of their own, apart from the new and lost user pair, so a handle
// must go back to the unregister method that matches its registration.
XnStatus ReplayUserGenerator::RegisterToUserExit(XnModuleUserHandler handler, void* cookie,
                                                 XnCallbackHandle& handle) {
  Log("RegisterToUserExit");
  handle = userExit_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromUserExit(XnCallbackHandle handle) {
  userExit_.Remove(handle);
}

XnStatus ReplayUserGenerator::RegisterToUserReEnter(XnModuleUserHandler handler, void* cookie,
                                                    XnCallbackHandle& handle) {
  Log("RegisterToUserReEnter");
  handle = userReEnter_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromUserReEnter(XnCallbackHandle handle) {
  userReEnter_.Remove(handle);
}

// ---- Skeleton: joints

int ReplayUserGenerator::BodySlot(XnSkeletonJoint joint) {
  // Joints that OpenNI names but the replay body lacks give -1. The other joint methods use this
  // as their validity test before they index anything.
  const std::optional<body::Joint> named = body::JointFromOpenNi(joint);
  return named ? body::IndexOf(*named) : -1;
}

// Availability depends only on the body, not on the profile or on which joints are active.
XnBool ReplayUserGenerator::IsJointAvailable(XnSkeletonJoint joint) { return BodySlot(joint) >= 0; }

XnBool ReplayUserGenerator::IsProfileAvailable(XnSkeletonProfile profile) {
  // A range check that relies on the profiles being numbered in a row from NONE to HEAD_HANDS.
  return profile >= XN_SKEL_PROFILE_NONE && profile <= XN_SKEL_PROFILE_HEAD_HANDS;
}

XnStatus ReplayUserGenerator::SetSkeletonProfile(XnSkeletonProfile profile) {
  Log("SetSkeletonProfile " + std::to_string(profile));
  if (!IsProfileAvailable(profile)) return XN_STATUS_BAD_PARAM;
  // The profile rewrites the flag of every body joint, so earlier SetJointActive choices are lost.
  // Call SetJointActive after the profile to refine it.
  for (XnSkeletonJoint joint : kSlotJoints) activeJoints_[joint] = InProfile(profile, joint);
  RaiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::SetJointActive(XnSkeletonJoint joint, XnBool active) {
  // The slot test comes first because joint is then used directly as an array index.
  if (BodySlot(joint) < 0) return XN_STATUS_BAD_PARAM;
  activeJoints_[joint] = active;
  RaiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnBool ReplayUserGenerator::IsJointActive(XnSkeletonJoint joint) {
  // The short circuit keeps a joint without a slot from reaching the array.
  return BodySlot(joint) >= 0 && activeJoints_[joint];
}

XnStatus ReplayUserGenerator::RegisterToJointConfigurationChange(
    XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
  handle = jointConfiguration_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromJointConfigurationChange(XnCallbackHandle handle) {
  jointConfiguration_.Remove(handle);
}

// On entry count is the room in joints, on success the number written, in body slot order. On
// overflow count is unchanged, and the buffer already holds as many joints as fitted.
XnStatus ReplayUserGenerator::EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) {
  XnUInt16 written = 0;
  for (XnSkeletonJoint joint : kSlotJoints) {
    if (!activeJoints_[joint]) continue;
    // Tested only after inactive joints are skipped, so a buffer of exactly the right size
    // succeeds: with 3 active joints and room for 3, later inactive ones do not trigger the
    // overflow.
    if (written == count) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    joints[written++] = joint;
  }
  count = written;
  return XN_STATUS_OK;
}

// The shared gate of the three joint getters. The order decides which status a caller sees when
// several things are wrong: unknown joint, then absent user, then untracked user, then inactive
// joint. The joint goes first because the slot and the activeJoints_ index depend on it. On OK,
// slot is valid for FillPosition and FillOrientation.
XnStatus ReplayUserGenerator::CheckJointQuery(XnUserID user, XnSkeletonJoint joint,
                                              int& slot) const {
  slot = BodySlot(joint);
  if (slot < 0) return XN_STATUS_BAD_PARAM;
  if (!flow_.IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  if (!flow_.IsTracking(user)) return XN_STATUS_USER_IS_NOT_BEING_TRACKED;
  if (!activeJoints_[joint]) return XN_STATUS_JOINT_IS_NOT_ACTIVE;
  return XN_STATUS_OK;
}

// Expects a slot that CheckJointQuery has accepted and does no checks itself. The position is that
// of the output body, narrowed from double to float.
void ReplayUserGenerator::FillPosition(XnUserID user, int slot,
                                       XnSkeletonJointPosition& position) const {
  const Vec3 p = core_.Scene().Body(user).joints[slot].position;
  position.position = {static_cast<XnFloat>(p.x()), static_cast<XnFloat>(p.y()),
                       static_cast<XnFloat>(p.z())};
  // Confidence is a fixed setting for each slot, not measured from the motion, so it is the same
  // for both users and in all frames.
  position.fConfidence = core_.Scene().Settings().positionConfidence[slot];
}

void ReplayUserGenerator::FillOrientation(XnUserID user, int slot,
                                          XnSkeletonJointOrientation& orientation) const {
  const Mat3& m = core_.Scene().Body(user).joints[slot].orientation;
  for (int r = 0; r < 3; ++r) {
    // Elements are written row by row: row 1, column 2 goes to element 3 * 1 + 2 = 5. The index is
    // spelled out because Eigen stores its matrices column by column by default, so copying the
    // memory would transpose the rotation.
    for (int c = 0; c < 3; ++c) orientation.orientation.elements[3 * r + c] = static_cast<XnFloat>(m(r, c));
  }
  orientation.fConfidence = core_.Scene().Settings().orientationConfidence[slot];
}

XnStatus ReplayUserGenerator::GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                                               XnSkeletonJointTransformation& transformation) {
  // Cleared before the check, so a refused query leaves zero confidence rather than values from an
  // earlier call.
  transformation = XnSkeletonJointTransformation{};
  int slot = -1;
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  FillPosition(user, slot, transformation.position);
  FillOrientation(user, slot, transformation.orientation);
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                                       XnSkeletonJointPosition& position) {
  position = XnSkeletonJointPosition{};
  int slot = -1;
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  // Only the position is filled, under the same conditions as the full transformation, so both
  // getters agree for the same joint and frame.
  FillPosition(user, slot, position);
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                                          XnSkeletonJointOrientation& orientation) {
  orientation = XnSkeletonJointOrientation{};
  int slot = -1;
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  // The matrix is read from the same output body as the position, so position and orientation
  // belong to one frame and share its mirroring.
  FillOrientation(user, slot, orientation);
  return XN_STATUS_OK;
}

// ---- Skeleton: calibration and tracking

XnStatus ReplayUserGenerator::RequestCalibration(XnUserID user, XnBool force) {
  // The call is logged before the flow acts, so the log shows the request ahead of any events it
  // leads to. The status tells only whether the request was accepted; how calibration went reaches
  // handlers through OnCalibrationEnd.
  Log("RequestCalibration " + Id(user) + " force=" + (force ? "1" : "0"));
  return FromFlow(flow_.RequestCalibration(user, force));
}

XnStatus ReplayUserGenerator::AbortCalibration(XnUserID user) {
  // The flow decides whether there is anything to abort; an abort that ends a calibration is
  // reported as ManualAbort, which becomes its own OpenNI status.
  Log("AbortCalibration " + Id(user));
  return FromFlow(flow_.AbortCalibration(user));
}

// The replay sensor keeps no calibration data: each user calibrates in front of it.
XnStatus ReplayUserGenerator::SaveCalibrationDataToFile(XnUserID, const XnChar*) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus ReplayUserGenerator::LoadCalibrationDataFromFile(XnUserID, const XnChar*) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus ReplayUserGenerator::SaveCalibrationData(XnUserID, XnUInt32) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus ReplayUserGenerator::LoadCalibrationData(XnUserID, XnUInt32) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
// Clearing succeeds in any slot because nothing is ever stored, which also makes the answer of
// IsCalibrationData constant.
XnStatus ReplayUserGenerator::ClearCalibrationData(XnUInt32) { return XN_STATUS_OK; }
XnBool ReplayUserGenerator::IsCalibrationData(XnUInt32) { return FALSE; }

XnStatus ReplayUserGenerator::StartTracking(XnUserID user) {
  Log("StartTracking " + Id(user));
  // A user who has not calibrated is refused: NotCalibrated comes back as
  // XN_STATUS_INVALID_OPERATION.
  return FromFlow(flow_.StartTracking(user));
}

XnStatus ReplayUserGenerator::StopTracking(XnUserID user) {
  // Once the flow no longer tracks the user, CheckJointQuery refuses joint queries, although the
  // scene goes on posing the body.
  Log("StopTracking " + Id(user));
  return FromFlow(flow_.StopTracking(user));
}

XnStatus ReplayUserGenerator::Reset(XnUserID user) {
  Log("Reset " + Id(user));
  return FromFlow(flow_.Reset(user));
}

XnStatus ReplayUserGenerator::GetCalibrationPose(XnChar* pose) {
  const std::string& name = core_.Scene().Settings().calibrationPose;
  // An empty name means no pose is configured; the caller's buffer is then left untouched.
  if (name.empty()) return XN_STATUS_NO_MATCH;
  // Settings hold names shorter than OpenNI's XN_MAX_NAME_LENGTH.
  std::memcpy(pose, name.c_str(), name.size() + 1);
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::SetSmoothing(XnFloat factor) {
  // Only the range is checked, both ends included; joints are handed out as the scene poses them.
  // NaN fails both comparisons and is refused.
  if (factor >= 0.0f && factor <= 1.0f) return XN_STATUS_OK;
  return XN_STATUS_BAD_PARAM;
}

// The older pair of callbacks: its end handler learns only success or failure, while the
// completion handlers registered below get the reason as a status.
XnStatus ReplayUserGenerator::RegisterCalibrationCallbacks(XnModuleCalibrationStart start,
                                                           XnModuleCalibrationEnd end,
                                                           void* cookie,
                                                           XnCallbackHandle& handle) {
  Log("RegisterCalibrationCallbacks");
  handle = calibrationCallbacks_.Add({start, end}, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterCalibrationCallbacks(XnCallbackHandle handle) {
  calibrationCallbacks_.Remove(handle);
}

// This list is separate from the start and completion lists, so a client interested in progress
// registers here in addition to those.
XnStatus ReplayUserGenerator::RegisterToCalibrationInProgress(
    XnModuleCalibrationInProgress handler, void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToCalibrationInProgress");
  handle = calibrationInProgress_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromCalibrationInProgress(XnCallbackHandle handle) {
  calibrationInProgress_.Remove(handle);
}

XnStatus ReplayUserGenerator::RegisterToCalibrationComplete(XnModuleCalibrationComplete handler,
                                                            void* cookie,
                                                            XnCallbackHandle& handle) {
  Log("RegisterToCalibrationComplete");
  handle = calibrationComplete_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromCalibrationComplete(XnCallbackHandle handle) {
  calibrationComplete_.Remove(handle);
}

// These handlers run for the same event as the start half of the older pair. A client registered
// both ways is called twice, through the pair first.
XnStatus ReplayUserGenerator::RegisterToCalibrationStart(XnModuleCalibrationStart handler,
                                                         void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToCalibrationStart");
  handle = calibrationStart_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromCalibrationStart(XnCallbackHandle handle) {
  calibrationStart_.Remove(handle);
}

// ---- Pose detection

std::vector<std::string> ReplayUserGenerator::PoseNames() const {
  // Builds the list on demand from the settings. The calibration pose comes first, and an equal
  // pose name is not repeated: two equal names give one entry, two different non-empty names give
  // two, and with an empty calibration pose only the other name remains.
  const ReplaySettings& settings = core_.Scene().Settings();
  std::vector<std::string> names;
  if (!settings.calibrationPose.empty()) names.push_back(settings.calibrationPose);
  if (settings.poseName != settings.calibrationPose) names.push_back(settings.poseName);
  return names;
}

XnUInt32 ReplayUserGenerator::GetNumberOfPoses() {
  // Counts the same list that GetAllAvailablePoses copies, so a caller can size its array from
  // this.
  return static_cast<XnUInt32>(PoseNames().size());
}

XnStatus ReplayUserGenerator::GetAvailablePoses(XnChar** poses, XnUInt32& count) {
  // Without a length from the caller, each buffer is taken to hold XN_MAX_NAME_LENGTH characters,
  // and the caller must provide that much.
  return GetAllAvailablePoses(poses, XN_MAX_NAME_LENGTH, count);
}

XnStatus ReplayUserGenerator::GetAllAvailablePoses(XnChar** poses, XnUInt32 nameLength,
                                                   XnUInt32& count) {
  const std::vector<std::string> names = PoseNames();
  // The array is checked before anything is written; count is the room on entry and the number of
  // names on success.
  if (count < names.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name as long as the buffer is refused too, since the terminating zero needs a place: 4
    // characters need a nameLength of 5. If the second name is too long, the first has already
    // been copied, but count is unchanged.
    if (names[i].size() >= nameLength) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    std::memcpy(poses[i], names[i].c_str(), names[i].size() + 1);
  }
  count = static_cast<XnUInt32>(names.size());
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::StartPoseDetection(const XnChar* pose, XnUserID user) {
  // The pose must be a real string, because it is joined to the log line before the flow looks at
  // it.
  Log(std::string("StartPoseDetection ") + pose + " " + Id(user));
  return FromFlow(flow_.StartPoseDetection(pose, user));
}

XnStatus ReplayUserGenerator::StopPoseDetection(XnUserID user) {
  // Applies to the one user given; the registered pose handlers stay in place for later
  // detections.
  Log("StopPoseDetection " + Id(user));
  return FromFlow(flow_.StopPoseDetection(user));
}

XnStatus ReplayUserGenerator::StopSinglePoseDetection(XnUserID user, const XnChar* pose) {
  Log(std::string("StopSinglePoseDetection ") + Id(user) + " " + pose);
  // The flow is asked to stop by user alone, so the pose name matters only for the log.
  return FromFlow(flow_.StopPoseDetection(user));
}

XnStatus ReplayUserGenerator::RegisterToPoseDetectionCallbacks(XnModulePoseDetectionCallback start,
                                                               XnModulePoseDetectionCallback end,
                                                               void* cookie,
                                                               XnCallbackHandle& handle) {
  // The log uses a shorter name than the method, so search for this spelling when reading one.
  Log("RegisterToPoseCallbacks");
  handle = poseCallbacks_.Add({start, end}, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromPoseDetectionCallbacks(XnCallbackHandle handle) {
  poseCallbacks_.Remove(handle);
}

XnStatus ReplayUserGenerator::RegisterToPoseDetectionInProgress(
    XnModulePoseDetectionInProgressCallback handler, void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToPoseDetectionInProgress");
  handle = poseInProgress_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromPoseDetectionInProgress(XnCallbackHandle handle) {
  poseInProgress_.Remove(handle);
}

// Goes to a list of its own, raised after the older pair in OnPoseDetected; its counterpart for
// leaving the pose is a separate registration with a separate handle.
XnStatus ReplayUserGenerator::RegisterToPoseDetected(XnModulePoseDetectionCallback handler,
                                                     void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToPoseDetected");
  handle = poseDetected_.Add(handler, cookie);
  return XN_STATUS_OK;
}

XnStatus ReplayUserGenerator::RegisterToOutOfPose(XnModulePoseDetectionCallback handler,
                                                  void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToOutOfPose");
  handle = outOfPose_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ReplayUserGenerator::UnregisterFromPoseDetected(XnCallbackHandle handle) {
  poseDetected_.Remove(handle);
}

void ReplayUserGenerator::UnregisterFromOutOfPose(XnCallbackHandle handle) {
  outOfPose_.Remove(handle);
}

// ---- Events from the flow

void ReplayUserGenerator::OnNewUser(std::uint32_t user) {
  // Logged before the handlers run, so calls they make in response, such as StartPoseDetection,
  // appear below the event that caused them.
  Log("event NewUser " + Id(user));
  userCallbacks_.ForEach([user](const UserHandlers& handlers, void* cookie) {
    if (handlers.newUser != nullptr) handlers.newUser(user, cookie);
  });
}

void ReplayUserGenerator::OnUserExit(std::uint32_t user) {
  Log("event UserExit " + Id(user));
  // Exit handlers are told separately from lost user handlers, which run only when the flow
  // reports the user as lost.
  userExit_.Raise(user);
}

void ReplayUserGenerator::OnLostUser(std::uint32_t user) {
  Log("event LostUser " + Id(user));
  userCallbacks_.ForEach([user](const UserHandlers& handlers, void* cookie) {
    // The pair may have been registered with only a newUser handler, so this half is tested on its
    // own.
    if (handlers.lostUser != nullptr) handlers.lostUser(user, cookie);
  });
}

void ReplayUserGenerator::OnPoseDetected(const std::string& pose, std::uint32_t user) {
  Log("event PoseDetected " + pose + " " + Id(user));
  // The characters belong to the string passed in, so a handler that wants the name after it
  // returns must copy it.
  const XnChar* name = pose.c_str();
  poseCallbacks_.ForEach([name, user](const PoseHandlers& handlers, void* cookie) {
    if (handlers.detected != nullptr) handlers.detected(name, user, cookie);
  });
  // The older pair has been served by now; the single-event handlers follow with the same name and
  // user.
  poseDetected_.Raise(name, user);
}

void ReplayUserGenerator::OnOutOfPose(const std::string& pose, std::uint32_t user) {
  Log("event OutOfPose " + pose + " " + Id(user));
  const XnChar* name = pose.c_str();
  poseCallbacks_.ForEach([name, user](const PoseHandlers& handlers, void* cookie) {
    if (handlers.outOfPose != nullptr) handlers.outOfPose(name, user, cookie);
  });
  // Same order as on detection: paired handlers first, then the single-event list.
  outOfPose_.Raise(name, user);
}

void ReplayUserGenerator::OnCalibrationStart(std::uint32_t user) {
  Log("event CalibrationStart " + Id(user));
  calibrationCallbacks_.ForEach([user](const CalibrationHandlers& handlers, void* cookie) {
    if (handlers.start != nullptr) handlers.start(user, cookie);
  });
  // Handlers from RegisterToCalibrationStart run after those of the older pair, once the event is
  // in the log.
  calibrationStart_.Raise(user);
}

void ReplayUserGenerator::OnCalibrationEnd(std::uint32_t user, CalibrationResult result) {
  // One result feeds two forms of the event. A ManualAbort gives the older handlers a plain FALSE,
  // while the completion handlers receive XN_CALIBRATION_STATUS_MANUAL_ABORT and can tell it from
  // a user who was not in the pose.
  const XnBool success = result == CalibrationResult::Success;
  const XnCalibrationStatus status = CalibrationStatus(result);
  Log("event CalibrationEnd " + Id(user) + " success=" + (success ? "1" : "0"));
  calibrationCallbacks_.ForEach([user, success](const CalibrationHandlers& handlers, void* cookie) {
    if (handlers.end != nullptr) handlers.end(user, success, cookie);
  });
  calibrationComplete_.Raise(user, status);
}

}  // namespace replay
