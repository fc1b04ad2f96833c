/*
 * Answers OpenNI's user, skeleton and pose calls from two sources: the flow decides who is
 * present, calibrated and tracked, while the scene supplies bodies and labels. UpdateData drives
 * the events: after taking a newer frame it copies the labels and advances the flow, which calls
 * the event methods at the end, and these pass each event to the registered handlers. Requests run
 * the other way, logged and forwarded, with the flow's answer turned into an OpenNI status. Joints
 * are indexed in two ways that must not be mixed: activeJoints_ by OpenNI joint number, bodies and
 * confidences by body slot.
 */
#include "nimodule/UserGenerator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace nimodule {
namespace {

// OpenNI's joint of each body slot.
constexpr std::array<XnSkeletonJoint, body::kJointCount> kSlotJoints = [] {
  // Each entry is placed by its slot index, not by its place in kAllJoints, so the order of that
  // list does not matter. Loops over the finished table run in slot order.
  std::array<XnSkeletonJoint, body::kJointCount> joints{};
  for (body::Joint joint : body::kAllJoints) {
    joints[static_cast<std::size_t>(body::IndexOf(joint))] =
        static_cast<XnSkeletonJoint>(body::OpenNiJoint(joint));
  }
  return joints;
}();
// Two sample slots are checked while compiling, so a change that moves either of them stops the
// build.
static_assert(kSlotJoints[body::IndexOf(body::Joint::LeftShoulder)] == XN_SKEL_LEFT_SHOULDER);
static_assert(kSlotJoints[body::IndexOf(body::Joint::RightFoot)] == XN_SKEL_RIGHT_FOOT);

// Leans on the order of OpenNI's joint numbers: the head is 1, the right hand 15, the left hip 17
// and the right foot 24. The torso, number 3, belongs to both the upper and the lower profile. The
// none profile has no case of its own and falls to the default, which leaves the joint out.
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
    default:
      return false;
  }
}

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when FlowResult grows. The return after it covers a value outside the enum.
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

UserGenerator::UserGenerator(std::shared_ptr<Sensor> scene, std::unique_ptr<UserFlow> flow,
                             UserGeneratorOptions options)
    : GeneratorCore(std::move(scene), "user"), flow_(std::move(flow)), options_(std::move(options)) {
  // Joints with a body slot start active, so a client that never chooses a profile can still query
  // them.
  for (XnSkeletonJoint joint : kSlotJoints) activeJoints_[joint] = true;
  // The sensor draws in its own constructor, so there is a label picture to copy before the first
  // UpdateData.
  labels_ = Scene().Labels();
}

XnBool UserGenerator::IsCapabilitySupported(const XnChar* capability) {
  // The same two options decide what the two interface getters below return, so a capability is
  // claimed exactly when its interface is handed out. Change them together. Other capability names
  // get FALSE.
  if (std::strcmp(capability, XN_CAPABILITY_SKELETON) == 0) return options_.claimsSkeleton;
  if (std::strcmp(capability, XN_CAPABILITY_POSE_DETECTION) == 0) {
    return options_.claimsPoseDetection;
  }
  return FALSE;
}

xn::ModuleSkeletonInterface* UserGenerator::GetSkeletonInterface() {
  return options_.claimsSkeleton ? this : nullptr;
}

xn::ModulePoseDetectionInteface* UserGenerator::GetPoseDetectionInteface() {
  return options_.claimsPoseDetection ? this : nullptr;
}

XnStatus UserGenerator::UpdateData() {
  // Without a newer frame the labels stay and the flow does not advance, so repeated updates on
  // one frame do not raise its events again.
  if (!TakeNewestFrame()) return XN_STATUS_OK;
  // Copied before the flow advances, because a handler called from there may ask for user pixels
  // and would otherwise get the previous frame's labels.
  labels_ = Scene().Labels();
  // Handlers run inside this call, on the caller's thread, and may send requests that enter the
  // flow again before Advance returns.
  flow_->Advance(Scene().Now(), *this);
  return XN_STATUS_OK;
}

// ---- Users

XnUInt16 UserGenerator::GetNumberOfUsers() {
  // A capacity of zero asks only for the number of listed users, so no array is needed.
  return static_cast<XnUInt16>(flow_->ListUsers(nullptr, 0));
}

XnStatus UserGenerator::GetUsers(XnUserID* users, XnUInt16& count) {
  // On entry count is the room in the array, and ListUsers returns the number listed, not the
  // number written. With room for 2 and 3 users listed, it returns 3: the caller gets an overflow
  // and count stays 2.
  const int listed = flow_->ListUsers(users, count);
  if (listed > count) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  count = static_cast<XnUInt16>(listed);
  return XN_STATUS_OK;
}

XnStatus UserGenerator::GetCoM(XnUserID user, XnPoint3D& centerOfMass) {
  // Checked first because Body answers an unknown user with the rest pose, which would pass for a
  // real position.
  if (!flow_->IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  // The torso joint stands in for the centre of mass. It comes from the output bodies, so it
  // follows mirroring.
  const Eigen::Vector3d torso = Scene().Body(user)[body::Joint::Torso].position;
  centerOfMass = {static_cast<XnFloat>(torso.x()), static_cast<XnFloat>(torso.y()),
                  static_cast<XnFloat>(torso.z())};
  return XN_STATUS_OK;
}

XnStatus UserGenerator::GetUserPixels(XnUserID user, XnSceneMetaData* scene) {
  // The caller provides the scene, its map and the map's output record; this method fills them in
  // and supplies only the pixel buffer.
  if (scene == nullptr || scene->pMap == nullptr || scene->pMap->pOutput == nullptr) {
    return XN_STATUS_NULL_OUTPUT_PTR;
  }
  if (user != 0 && !flow_->IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  // User 0 asks for every user's pixels; any other id for that user's alone.
  userPixels_ = labels_;
  // The filter works on the copy, since labels_ must stay whole for later calls. Asking for user 2
  // turns labels 0, 1, 2, 2 into 0, 0, 2, 2.
  if (user != 0) {
    for (XnLabel& label : userPixels_) {
      if (label != user) label = 0;
    }
  }
  const OutputMode& mode = Scene().Mode();
  XnMapMetaData& map = *scene->pMap;
  map.pOutput->nTimestamp = GetTimestamp();
  map.pOutput->nFrameID = GetFrameID();
  // The size is in bytes: 640 by 480 labels of two bytes each make 614400.
  map.pOutput->nDataSize = static_cast<XnUInt32>(userPixels_.size() * sizeof(XnLabel));
  map.pOutput->bIsNew = TRUE;
  map.Res = {static_cast<XnUInt32>(mode.width), static_cast<XnUInt32>(mode.height)};
  // The picture is given uncropped, so the full resolution equals the resolution and the offset is
  // zero.
  map.FullRes = map.Res;
  map.Offset = {0, 0};
  map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
  map.nFPS = static_cast<XnUInt32>(mode.framesPerSecond);
  // The caller gets a pointer into userPixels_, not a copy. The next call overwrites those pixels,
  // even when it asks for another user, so a client that needs them longer must copy them.
  scene->pData = userPixels_.data();
  return XN_STATUS_OK;
}

XnStatus UserGenerator::RegisterUserCallbacks(XnModuleUserHandler newUser,
                                                    XnModuleUserHandler lostUser, void* cookie,
                                                    XnCallbackHandle& handle) {
  Log("RegisterUserCallbacks");
  // Both handlers share one cookie and one handle, so unregistering drops the pair. Either may be
  // null; the event methods check before calling.
  handle = userCallbacks_.Add({newUser, lostUser}, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterUserCallbacks(XnCallbackHandle handle) {
  userCallbacks_.Remove(handle);
}

XnStatus UserGenerator::RegisterToUserExit(XnModuleUserHandler handler, void* cookie,
                                                 XnCallbackHandle& handle) {
  Log("RegisterToUserExit");
  handle = userExit_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromUserExit(XnCallbackHandle handle) {
  userExit_.Remove(handle);
}

XnStatus UserGenerator::RegisterToUserReEnter(XnModuleUserHandler handler, void* cookie,
                                                    XnCallbackHandle& handle) {
  Log("RegisterToUserReEnter");
  handle = userReEnter_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromUserReEnter(XnCallbackHandle handle) {
  userReEnter_.Remove(handle);
}

// ---- Skeleton: joints

int UserGenerator::BodySlot(XnSkeletonJoint joint) {
  // A result of -1 marks a joint number without a body slot. Callers must test for it before using
  // the joint or the slot as an index.
  const std::optional<body::Joint> named = body::JointFromOpenNi(joint);
  return named ? body::IndexOf(*named) : -1;
}

XnBool UserGenerator::IsJointAvailable(XnSkeletonJoint joint) { return BodySlot(joint) >= 0; }

XnBool UserGenerator::IsProfileAvailable(XnSkeletonProfile profile) {
  // Works as a range check because OpenNI numbers its profiles without gaps from none to head and
  // hands.
  return profile >= XN_SKEL_PROFILE_NONE && profile <= XN_SKEL_PROFILE_HEAD_HANDS;
}

XnStatus UserGenerator::SetSkeletonProfile(XnSkeletonProfile profile) {
  Log("SetSkeletonProfile " + std::to_string(profile));
  if (!IsProfileAvailable(profile)) return XN_STATUS_BAD_PARAM;
  // Writes each joint that has a slot, so a profile replaces earlier SetJointActive choices rather
  // than adding to them.
  for (XnSkeletonJoint joint : kSlotJoints) activeJoints_[joint] = InProfile(profile, joint);
  // Raised once, after the whole set is in place, so a handler that lists the active joints sees
  // the finished profile.
  RaiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnStatus UserGenerator::SetJointActive(XnSkeletonJoint joint, XnBool active) {
  if (BodySlot(joint) < 0) return XN_STATUS_BAD_PARAM;
  activeJoints_[joint] = active;
  // Raised even when the joint already had this state.
  RaiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnBool UserGenerator::IsJointActive(XnSkeletonJoint joint) {
  // The slot test must come first: it keeps a joint number without a slot from indexing
  // activeJoints_.
  return BodySlot(joint) >= 0 && activeJoints_[joint];
}

XnStatus UserGenerator::RegisterToJointConfigurationChange(
    XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
  handle = jointConfiguration_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromJointConfigurationChange(XnCallbackHandle handle) {
  jointConfiguration_.Remove(handle);
}

XnStatus UserGenerator::EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) {
  XnUInt16 written = 0;
  for (XnSkeletonJoint joint : kSlotJoints) {
    if (!activeJoints_[joint]) continue;
    // Tested only when another active joint turns up, so an array of exactly the right size
    // succeeds. With 3 active joints and room for 2, two are written, the status is overflow and
    // count keeps its old value.
    if (written == count) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    joints[written++] = joint;
  }
  count = written;
  return XN_STATUS_OK;
}

XnStatus UserGenerator::CheckJointQuery(XnUserID user, XnSkeletonJoint joint,
                                              int& slot) const {
  // The order of the checks decides which status a caller sees. The joint comes first because
  // activeJoints_ is indexed with it below, and presence comes before tracking so that an unknown
  // user is reported as such. On success slot is a valid index for the Fill methods; callers must
  // not use it after a failure.
  slot = BodySlot(joint);
  if (slot < 0) return XN_STATUS_BAD_PARAM;
  if (!flow_->IsPresent(user)) return XN_STATUS_NO_SUCH_USER;
  if (!flow_->IsTracking(user)) return XN_STATUS_USER_IS_NOT_BEING_TRACKED;
  if (!activeJoints_[joint]) return XN_STATUS_JOINT_IS_NOT_ACTIVE;
  return XN_STATUS_OK;
}

void UserGenerator::FillPosition(XnUserID user, int slot,
                                       XnSkeletonJointPosition& position) const {
  const JointState& state = Scene().Body(user).joints[slot];
  const Eigen::Vector3d& p = state.position;
  position.position = {static_cast<XnFloat>(p.x()), static_cast<XnFloat>(p.y()),
                       static_cast<XnFloat>(p.z())};
  // The option acts as a ceiling for the slot: a ceiling of 0.7 turns a pose confidence of 1.0
  // into 0.7, while a pose confidence of 0.5 stays 0.5.
  position.fConfidence = std::min(options_.positionConfidence[slot], state.positionConfidence);
}

void UserGenerator::FillOrientation(XnUserID user, int slot,
                                          XnSkeletonJointOrientation& orientation) const {
  const JointState& state = Scene().Body(user).joints[slot];
  const Eigen::Matrix3d& m = state.orientation;
  for (int r = 0; r < 3; ++r) {
    // OpenNI's nine elements run row by row, so row 1, column 2 lands in element 5. Eigen stores
    // columns first by default, and a plain memory copy would hand out the transposed rotation.
    for (int c = 0; c < 3; ++c) orientation.orientation.elements[3 * r + c] = static_cast<XnFloat>(m(r, c));
  }
  orientation.fConfidence = std::min(options_.orientationConfidence[slot], state.orientationConfidence);
}

XnStatus UserGenerator::GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                                               XnSkeletonJointTransformation& transformation) {
  // Cleared before the checks, so a failed query leaves zero confidence rather than the caller's
  // old values. The two narrower queries below do the same.
  transformation = XnSkeletonJointTransformation{};
  int slot = -1;
  // One check covers both halves, so position and orientation are either both filled or both left
  // cleared.
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  FillPosition(user, slot, transformation.position);
  FillOrientation(user, slot, transformation.orientation);
  return XN_STATUS_OK;
}

XnStatus UserGenerator::GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                                       XnSkeletonJointPosition& position) {
  position = XnSkeletonJointPosition{};
  int slot = -1;
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  FillPosition(user, slot, position);
  return XN_STATUS_OK;
}

XnStatus UserGenerator::GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                                          XnSkeletonJointOrientation& orientation) {
  orientation = XnSkeletonJointOrientation{};
  int slot = -1;
  const XnStatus status = CheckJointQuery(user, joint, slot);
  if (status != XN_STATUS_OK) return status;
  FillOrientation(user, slot, orientation);
  return XN_STATUS_OK;
}

// ---- Skeleton: calibration and tracking

XnStatus UserGenerator::RequestCalibration(XnUserID user, XnBool force) {
  Log("RequestCalibration " + Id(user) + " force=" + (force ? "1" : "0"));
  // The status is only the flow's answer to the request. How the calibration ends reaches clients
  // through OnCalibrationEnd.
  return FromFlow(flow_->RequestCalibration(user, force));
}

XnStatus UserGenerator::AbortCalibration(XnUserID user) {
  Log("AbortCalibration " + Id(user));
  return FromFlow(flow_->AbortCalibration(user));
}

// The modules keep no calibration data: each user calibrates in front of the sensor.
XnStatus UserGenerator::SaveCalibrationDataToFile(XnUserID, const XnChar*) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus UserGenerator::LoadCalibrationDataFromFile(XnUserID, const XnChar*) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus UserGenerator::SaveCalibrationData(XnUserID, XnUInt32) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
XnStatus UserGenerator::LoadCalibrationData(XnUserID, XnUInt32) {
  return XN_STATUS_NOT_IMPLEMENTED;
}
// Nothing is ever stored in a slot, so clearing one succeeds without work and IsCalibrationData
// can answer FALSE for each slot.
XnStatus UserGenerator::ClearCalibrationData(XnUInt32) { return XN_STATUS_OK; }
XnBool UserGenerator::IsCalibrationData(XnUInt32) { return FALSE; }

XnStatus UserGenerator::StartTracking(XnUserID user) {
  Log("StartTracking " + Id(user));
  return FromFlow(flow_->StartTracking(user));
}

XnStatus UserGenerator::StopTracking(XnUserID user) {
  Log("StopTracking " + Id(user));
  return FromFlow(flow_->StopTracking(user));
}

XnStatus UserGenerator::Reset(XnUserID user) {
  Log("Reset " + Id(user));
  return FromFlow(flow_->Reset(user));
}

XnStatus UserGenerator::GetCalibrationPose(XnChar* pose) {
  const std::string& name = options_.calibrationPose;
  // An empty option means there is no calibration pose to name, and the caller's buffer is left
  // untouched.
  if (name.empty()) return XN_STATUS_NO_MATCH;
  // The extra byte copies the terminating zero. No length is passed in, so the caller's buffer
  // must have room for the name and that byte.
  std::memcpy(pose, name.c_str(), name.size() + 1);
  return XN_STATUS_OK;
}

XnStatus UserGenerator::SetSmoothing(XnFloat factor) {
  // Both ends of the range are allowed. A factor that is not a number fails both comparisons and
  // is refused.
  if (factor >= 0.0f && factor <= 1.0f) return XN_STATUS_OK;
  return XN_STATUS_BAD_PARAM;
}

XnStatus UserGenerator::RegisterCalibrationCallbacks(XnModuleCalibrationStart start,
                                                           XnModuleCalibrationEnd end,
                                                           void* cookie,
                                                           XnCallbackHandle& handle) {
  Log("RegisterCalibrationCallbacks");
  // Clients can register here for the start and end pair or below for single events. The two kinds
  // are kept in separate lists, and a handle must go back to the unregister method of its own
  // list.
  handle = calibrationCallbacks_.Add({start, end}, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterCalibrationCallbacks(XnCallbackHandle handle) {
  calibrationCallbacks_.Remove(handle);
}

XnStatus UserGenerator::RegisterToCalibrationInProgress(
    XnModuleCalibrationInProgress handler, void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToCalibrationInProgress");
  handle = calibrationInProgress_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromCalibrationInProgress(XnCallbackHandle handle) {
  calibrationInProgress_.Remove(handle);
}

XnStatus UserGenerator::RegisterToCalibrationComplete(XnModuleCalibrationComplete handler,
                                                            void* cookie,
                                                            XnCallbackHandle& handle) {
  Log("RegisterToCalibrationComplete");
  handle = calibrationComplete_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromCalibrationComplete(XnCallbackHandle handle) {
  calibrationComplete_.Remove(handle);
}

XnStatus UserGenerator::RegisterToCalibrationStart(XnModuleCalibrationStart handler,
                                                         void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToCalibrationStart");
  handle = calibrationStart_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromCalibrationStart(XnCallbackHandle handle) {
  calibrationStart_.Remove(handle);
}

// ---- Pose detection

XnUInt32 UserGenerator::GetNumberOfPoses() {
  return static_cast<XnUInt32>(options_.poseNames.size());
}

XnStatus UserGenerator::GetAvailablePoses(XnChar** poses, XnUInt32& count) {
  // This older form passes no buffer length, so each buffer must hold XN_MAX_NAME_LENGTH
  // characters.
  return GetAllAvailablePoses(poses, XN_MAX_NAME_LENGTH, count);
}

XnStatus UserGenerator::GetAllAvailablePoses(XnChar** poses, XnUInt32 nameLength,
                                                   XnUInt32& count) {
  const std::vector<std::string>& names = options_.poseNames;
  // On entry count is the number of buffers. Too few is refused before anything is written.
  if (count < names.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Equal length is refused too, because the terminating zero needs a place: with a length of
    // 80, a name of 79 characters fits and one of 80 does not. Names before the one that fails
    // have already been copied, and count is unchanged.
    if (names[i].size() >= nameLength) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    std::memcpy(poses[i], names[i].c_str(), names[i].size() + 1);
  }
  count = static_cast<XnUInt32>(names.size());
  return XN_STATUS_OK;
}

XnStatus UserGenerator::StartPoseDetection(const XnChar* pose, XnUserID user) {
  // The name is joined into a string here and becomes one again for the flow, so it must not be
  // null.
  Log(std::string("StartPoseDetection ") + pose + " " + Id(user));
  return FromFlow(flow_->StartPoseDetection(pose, user));
}

XnStatus UserGenerator::StopPoseDetection(XnUserID user) {
  Log("StopPoseDetection " + Id(user));
  return FromFlow(flow_->StopPoseDetection(user));
}

XnStatus UserGenerator::StopSinglePoseDetection(XnUserID user, const XnChar* pose) {
  Log(std::string("StopSinglePoseDetection ") + Id(user) + " " + pose);
  // The flow's stop call takes a user and no pose, so this ends the same detection as
  // StopPoseDetection.
  return FromFlow(flow_->StopPoseDetection(user));
}

XnStatus UserGenerator::RegisterToPoseDetectionCallbacks(XnModulePoseDetectionCallback start,
                                                               XnModulePoseDetectionCallback end,
                                                               void* cookie,
                                                               XnCallbackHandle& handle) {
  Log("RegisterToPoseCallbacks");
  handle = poseCallbacks_.Add({start, end}, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromPoseDetectionCallbacks(XnCallbackHandle handle) {
  poseCallbacks_.Remove(handle);
}

XnStatus UserGenerator::RegisterToPoseDetectionInProgress(
    XnModulePoseDetectionInProgressCallback handler, void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToPoseDetectionInProgress");
  handle = poseInProgress_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromPoseDetectionInProgress(XnCallbackHandle handle) {
  poseInProgress_.Remove(handle);
}

XnStatus UserGenerator::RegisterToPoseDetected(XnModulePoseDetectionCallback handler,
                                                     void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToPoseDetected");
  handle = poseDetected_.Add(handler, cookie);
  return XN_STATUS_OK;
}

XnStatus UserGenerator::RegisterToOutOfPose(XnModulePoseDetectionCallback handler,
                                                  void* cookie, XnCallbackHandle& handle) {
  Log("RegisterToOutOfPose");
  handle = outOfPose_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void UserGenerator::UnregisterFromPoseDetected(XnCallbackHandle handle) {
  poseDetected_.Remove(handle);
}

void UserGenerator::UnregisterFromOutOfPose(XnCallbackHandle handle) {
  outOfPose_.Remove(handle);
}

// ---- Events from the flow

void UserGenerator::OnNewUser(std::uint32_t user) {
  // Logged before the handlers run, so requests they make in response appear after the event in
  // the log. The other event methods keep this order.
  Log("event NewUser " + Id(user));
  userCallbacks_.ForEach([user](const UserHandlers& handlers, void* cookie) {
    if (handlers.newUser != nullptr) handlers.newUser(user, cookie);
  });
}

void UserGenerator::OnUserExit(std::uint32_t user) {
  Log("event UserExit " + Id(user));
  userExit_.Raise(user);
}

void UserGenerator::OnLostUser(std::uint32_t user) {
  Log("event LostUser " + Id(user));
  userCallbacks_.ForEach([user](const UserHandlers& handlers, void* cookie) {
    // Lost users share a registration with new ones, while exits have a list of their own.
    if (handlers.lostUser != nullptr) handlers.lostUser(user, cookie);
  });
}

void UserGenerator::OnPoseDetected(const std::string& pose, std::uint32_t user) {
  Log("event PoseDetected " + pose + " " + Id(user));
  // The pointer reaches into the flow's string and is passed on without a copy, so a handler that
  // wants the name after it returns must copy it.
  const XnChar* name = pose.c_str();
  poseCallbacks_.ForEach([name, user](const PoseHandlers& handlers, void* cookie) {
    if (handlers.detected != nullptr) handlers.detected(name, user, cookie);
  });
  // The paired handlers run first, then the single-event ones. A client registered in both lists
  // is called twice.
  poseDetected_.Raise(name, user);
}

void UserGenerator::OnOutOfPose(const std::string& pose, std::uint32_t user) {
  Log("event OutOfPose " + pose + " " + Id(user));
  const XnChar* name = pose.c_str();
  poseCallbacks_.ForEach([name, user](const PoseHandlers& handlers, void* cookie) {
    if (handlers.outOfPose != nullptr) handlers.outOfPose(name, user, cookie);
  });
  outOfPose_.Raise(name, user);
}

void UserGenerator::OnCalibrationStart(std::uint32_t user) {
  Log("event CalibrationStart " + Id(user));
  calibrationCallbacks_.ForEach([user](const CalibrationHandlers& handlers, void* cookie) {
    if (handlers.start != nullptr) handlers.start(user, cookie);
  });
  calibrationStart_.Raise(user);
}

void UserGenerator::OnCalibrationEnd(std::uint32_t user, CalibrationResult result) {
  const XnBool success = result == CalibrationResult::Success;
  // The two kinds of handler learn different amounts: the pair gets only success or failure, the
  // single-event list gets the reason. A manual abort arrives as FALSE in the first and as the
  // manual abort status in the second.
  const XnCalibrationStatus status = CalibrationStatus(result);
  Log("event CalibrationEnd " + Id(user) + " success=" + (success ? "1" : "0"));
  calibrationCallbacks_.ForEach([user, success](const CalibrationHandlers& handlers, void* cookie) {
    if (handlers.end != nullptr) handlers.end(user, success, cookie);
  });
  calibrationComplete_.Raise(user, status);
}

}  // namespace nimodule
