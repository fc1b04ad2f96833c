/*
 * Declares one object that answers OpenNI's user, skeleton and pose detection interfaces at once.
 * Questions about a user's tracking and calibration go straight to the flow it owns, and the flow
 * reports back through the private On... events, which are passed on to the registered handlers. A
 * joint query is checked first, which turns the OpenNI joint into a body slot, and position and
 * orientation are then filled in from that slot. The options stay fixed after construction, while
 * the active joints, the label buffers and the callback lists change during the object's life.
 */
#pragma once
// A module's user generator, built on the module's depth generator: its users and their
// calibration follow the module's flow, their joints the sensor's bodies, with the fifteen joints
// of the full profile. It offers the "User::Skeleton" and "User::PoseDetection" capabilities
// (each unless the module withholds it) and raises every event both to the handlers of OpenNI's
// older registration calls and to those of the newer ones.
#include <XnModuleCppInterface.h>

#include <memory>
#include <string>
#include <vector>

#include "nimodule/CallbackList.h"
#include "nimodule/GeneratorCore.h"
#include "nimodule/Sensor.h"
#include "nimodule/UserFlow.h"

namespace nimodule {

// What a module's user generator offers and reports.
struct UserGeneratorOptions {
  bool claimsSkeleton = true;
  bool claimsPoseDetection = true;
  // Several poses may be known here, while calibrationPose below names the one a client is told to
  // ask for before calibrating.
  std::vector<std::string> poseNames;  // the poses pose detection knows
  std::string calibrationPose;         // empty: the skeleton names no pose; shorter than
                                       // OpenNI's XN_MAX_NAME_LENGTH
  bool needPoseForCalibration = true;
  // Per joint, 0 to 1, by body::Joint; below 0.5 a client leaves the joint alone.
  float positionConfidence[body::kJointCount] = {};
  // Same index and scale as positionConfidence. Both arrays start at zero, so a joint the module
  // does not fill in reports 0, under the 0.5 limit, and clients leave it alone.
  float orientationConfidence[body::kJointCount] = {};
};

// FlowEvents is a private base: members of this class can hand the object to the flow as its
// listener, but outside code holding a UserGenerator cannot raise flow events on it. The OpenNI
// interfaces are public, since callers reach the object through them.
class UserGenerator : public virtual xn::ModuleUserGenerator,
                      public virtual xn::ModuleSkeletonInterface,
                      public virtual xn::ModulePoseDetectionInteface,
                      public GeneratorCore,
                      private FlowEvents {
 public:
  // Takes sole ownership of the flow and shares the sensor. The flow must not be null, because the
  // tracking and calibration queries below dereference it without a check.
  UserGenerator(std::shared_ptr<Sensor> scene, std::unique_ptr<UserFlow> flow,
                UserGeneratorOptions options);

  // Production node
  XnBool IsCapabilitySupported(const XnChar* capability) override;

  // Generator: the rest comes from GeneratorCore.
  XnStatus UpdateData() override;
  // There is no data block to hand out by size: users, centers of mass and pixels are fetched
  // through the calls below.
  XnUInt32 GetDataSize() override { return 0; }

  // User generator
  XnUInt16 GetNumberOfUsers() override;
  // By OpenNI's convention count goes in as the room in users and comes back as the number of
  // entries written.
  XnStatus GetUsers(XnUserID* users, XnUInt16& count) override;
  XnStatus GetCoM(XnUserID user, XnPoint3D& centerOfMass) override;
  // XnSceneMetaData points to its labels instead of holding them, so the buffer behind that
  // pointer has to outlive this call.
  XnStatus GetUserPixels(XnUserID user, XnSceneMetaData* scene) override;
  // One registration covers both handlers, so they share a cookie and a handle and are removed
  // together. The exit and re-enter registrations below take one handler apiece.
  XnStatus RegisterUserCallbacks(XnModuleUserHandler newUser, XnModuleUserHandler lostUser,
                                 void* cookie, XnCallbackHandle& handle) override;
  void UnregisterUserCallbacks(XnCallbackHandle handle) override;
  XnStatus RegisterToUserExit(XnModuleUserHandler handler, void* cookie,
                              XnCallbackHandle& handle) override;
  void UnregisterFromUserExit(XnCallbackHandle handle) override;
  XnStatus RegisterToUserReEnter(XnModuleUserHandler handler, void* cookie,
                                 XnCallbackHandle& handle) override;
  void UnregisterFromUserReEnter(XnCallbackHandle handle) override;
  xn::ModuleSkeletonInterface* GetSkeletonInterface() override;
  xn::ModulePoseDetectionInteface* GetPoseDetectionInteface() override;

  // Skeleton capability
  XnBool IsJointAvailable(XnSkeletonJoint joint) override;
  XnBool IsProfileAvailable(XnSkeletonProfile profile) override;
  XnStatus SetSkeletonProfile(XnSkeletonProfile profile) override;
  XnStatus SetJointActive(XnSkeletonJoint joint, XnBool active) override;
  XnBool IsJointActive(XnSkeletonJoint joint) override;
  XnStatus RegisterToJointConfigurationChange(XnModuleStateChangedHandler handler, void* cookie,
                                              XnCallbackHandle& handle) override;
  void UnregisterFromJointConfigurationChange(XnCallbackHandle handle) override;
  XnStatus EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) override;
  // Combines what the next two calls deliver separately, the joint's position and its orientation,
  // with a confidence for both parts.
  XnStatus GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                            XnSkeletonJointTransformation& transformation) override;
  XnStatus GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                    XnSkeletonJointPosition& position) override;
  XnStatus GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                       XnSkeletonJointOrientation& orientation) override;
  // This and the next two queries keep no copy of the state here, so their answers cannot drift
  // from what the flow holds.
  XnBool IsTracking(XnUserID user) override { return flow_->IsTracking(user); }
  XnBool IsCalibrated(XnUserID user) override { return flow_->IsCalibrated(user); }
  XnBool IsCalibrating(XnUserID user) override { return flow_->IsCalibrating(user); }
  XnStatus RequestCalibration(XnUserID user, XnBool force) override;
  XnStatus AbortCalibration(XnUserID user) override;
  // Calibration can be kept in two places, a file named by the caller or a numbered slot. The slot
  // calls further down take no file name, and clearing or testing a slot needs no user.
  XnStatus SaveCalibrationDataToFile(XnUserID user, const XnChar* fileName) override;
  XnStatus LoadCalibrationDataFromFile(XnUserID user, const XnChar* fileName) override;
  XnStatus SaveCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus LoadCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus ClearCalibrationData(XnUInt32 slot) override;
  XnBool IsCalibrationData(XnUInt32 slot) override;
  XnStatus StartTracking(XnUserID user) override;
  XnStatus StopTracking(XnUserID user) override;
  XnStatus Reset(XnUserID user) override;
  XnBool NeedPoseForCalibration() override { return options_.needPoseForCalibration; }
  // The call passes no buffer length, which is why the options require calibrationPose to be
  // shorter than XN_MAX_NAME_LENGTH: a longer name could run past the caller's buffer.
  XnStatus GetCalibrationPose(XnChar* pose) override;
  XnStatus SetSmoothing(XnFloat factor) override;
  // The older form: start and end are registered as a pair under one handle. The newer form below
  // registers start and complete separately, so a client may follow just one of them.
  XnStatus RegisterCalibrationCallbacks(XnModuleCalibrationStart start, XnModuleCalibrationEnd end,
                                        void* cookie, XnCallbackHandle& handle) override;
  void UnregisterCalibrationCallbacks(XnCallbackHandle handle) override;
  XnStatus RegisterToCalibrationInProgress(XnModuleCalibrationInProgress handler, void* cookie,
                                           XnCallbackHandle& handle) override;
  void UnregisterFromCalibrationInProgress(XnCallbackHandle handle) override;
  XnStatus RegisterToCalibrationComplete(XnModuleCalibrationComplete handler, void* cookie,
                                         XnCallbackHandle& handle) override;
  void UnregisterFromCalibrationComplete(XnCallbackHandle handle) override;
  XnStatus RegisterToCalibrationStart(XnModuleCalibrationStart handler, void* cookie,
                                      XnCallbackHandle& handle) override;
  void UnregisterFromCalibrationStart(XnCallbackHandle handle) override;

  // Pose detection capability
  XnUInt32 GetNumberOfPoses() override;
  XnStatus GetAvailablePoses(XnChar** poses, XnUInt32& count) override;
  // Unlike GetAvailablePoses, this call is told the size of the name buffers through nameLength,
  // so a copy can be bounded by it.
  XnStatus GetAllAvailablePoses(XnChar** poses, XnUInt32 nameLength, XnUInt32& count) override;
  XnStatus StartPoseDetection(const XnChar* pose, XnUserID user) override;
  // Takes no pose, so it concerns the user's pose detection as a whole; StopSinglePoseDetection
  // names the one pose to stop.
  XnStatus StopPoseDetection(XnUserID user) override;
  XnStatus StopSinglePoseDetection(XnUserID user, const XnChar* pose) override;
  XnStatus RegisterToPoseDetectionCallbacks(XnModulePoseDetectionCallback start,
                                            XnModulePoseDetectionCallback end, void* cookie,
                                            XnCallbackHandle& handle) override;
  void UnregisterFromPoseDetectionCallbacks(XnCallbackHandle handle) override;
  XnStatus RegisterToPoseDetectionInProgress(XnModulePoseDetectionInProgressCallback handler,
                                             void* cookie, XnCallbackHandle& handle) override;
  void UnregisterFromPoseDetectionInProgress(XnCallbackHandle handle) override;
  XnStatus RegisterToPoseDetected(XnModulePoseDetectionCallback handler, void* cookie,
                                  XnCallbackHandle& handle) override;
  XnStatus RegisterToOutOfPose(XnModulePoseDetectionCallback handler, void* cookie,
                               XnCallbackHandle& handle) override;
  void UnregisterFromPoseDetected(XnCallbackHandle handle) override;
  void UnregisterFromOutOfPose(XnCallbackHandle handle) override;

 private:
  // Stored as one list entry because a single registration supplies both handlers.
  // CalibrationHandlers and PoseHandlers are paired for the same reason.
  struct UserHandlers {
    XnModuleUserHandler newUser;
    XnModuleUserHandler lostUser;
  };
  struct CalibrationHandlers {
    XnModuleCalibrationStart start;
    XnModuleCalibrationEnd end;
  };
  struct PoseHandlers {
    XnModulePoseDetectionCallback detected;
    XnModulePoseDetectionCallback outOfPose;
  };

  // Flow events, raised on both registries.
  void OnNewUser(std::uint32_t user) override;
  void OnUserExit(std::uint32_t user) override;
  void OnLostUser(std::uint32_t user) override;
  // The flow names the pose along with the user, because pose handlers receive both.
  void OnPoseDetected(const std::string& pose, std::uint32_t user) override;
  void OnOutOfPose(const std::string& pose, std::uint32_t user) override;
  void OnCalibrationStart(std::uint32_t user) override;
  // The older end handlers take just success or failure, while the newer complete handlers take a
  // status, so the one result has to be expressed in both forms.
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override;

  void Log(const std::string& line) { Scene().Log(line); }
  // The joint's slot in the body, or -1 for a joint this skeleton lacks.
  static int BodySlot(XnSkeletonJoint joint);
  // The gate for joint queries: it returns a status and hands back the slot. BodySlot's -1 has to
  // be turned down here, because FillPosition and FillOrientation return no status with which to
  // refuse a bad slot.
  XnStatus CheckJointQuery(XnUserID user, XnSkeletonJoint joint, int& slot) const;
  void FillPosition(XnUserID user, int slot, XnSkeletonJointPosition& position) const;
  void FillOrientation(XnUserID user, int slot, XnSkeletonJointOrientation& orientation) const;
  // State-changed handlers receive nothing but their cookie, so there is no argument to pass on; a
  // client has to ask again which joints are active.
  void RaiseJointConfigurationChange() { jointConfiguration_.Raise(); }

  // Held by this object alone, so the flow ends with the generator.
  std::unique_ptr<UserFlow> flow_;
  const UserGeneratorOptions options_;
  // OpenNI numbers its joints from 1 to 24, so 25 entries let the joint value serve as the index
  // directly and entry 0 stands for no joint. This is a different numbering from the body slots,
  // so BodySlot's result must not be used as an index here.
  bool activeJoints_[25] = {};  // by XnSkeletonJoint value
  std::vector<XnLabel> labels_;  // the label map of the frame this generator shows
  std::vector<XnLabel> userPixels_;

  // From here on there is one list per kind of registration. A handle belongs to the list that
  // issued it, so each unregister call has to go to the same list as its register call.
  CallbackList<UserHandlers> userCallbacks_;
  CallbackList<XnModuleUserHandler> userExit_;
  CallbackList<XnModuleUserHandler> userReEnter_;
  CallbackList<XnModuleStateChangedHandler> jointConfiguration_;
  CallbackList<CalibrationHandlers> calibrationCallbacks_;
  CallbackList<XnModuleCalibrationStart> calibrationStart_;
  CallbackList<XnModuleCalibrationInProgress> calibrationInProgress_;
  CallbackList<XnModuleCalibrationComplete> calibrationComplete_;
  CallbackList<PoseHandlers> poseCallbacks_;
  CallbackList<XnModulePoseDetectionInProgressCallback> poseInProgress_;
  CallbackList<XnModulePoseDetectionCallback> poseDetected_;
  CallbackList<XnModulePoseDetectionCallback> outOfPose_;
};

}  // namespace nimodule
