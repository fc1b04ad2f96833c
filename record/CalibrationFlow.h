#pragma once
// OpenNI's usual way to a tracked skeleton, for the first person who gets there: each new user
// is asked for the calibration pose when the skeleton needs one (else calibrated at once), a
// seen pose leads to calibration, a failed calibration asks again, and the first user calibrated
// is tracked. Its handlers run inside the sensor's updates; the phase says what the flow waits
// for.
#include <XnOpenNI.h>

#include <string>

namespace record {

enum class FlowPhase {
  WaitingForPerson,
  TakePose,  // someone is there; the skeleton needs the calibration pose
  Calibrating,
  PoseAgain,         // a calibration failed; the pose is asked for again
  CalibratingAgain,  // a calibration failed; another follows without a pose
  Tracking,          // the tracked user is chosen
  Lost,              // the tracked user left
};

class CalibrationFlow {
 public:
  // Registers the handlers on the user generator; false with a message when it cannot.
  bool Attach(XnNodeHandle users, std::string& error);
  ~CalibrationFlow();
  CalibrationFlow() = default;
  CalibrationFlow(const CalibrationFlow&) = delete;
  CalibrationFlow& operator=(const CalibrationFlow&) = delete;

  FlowPhase Phase() const { return phase_; }
  // Lets go of a tracked user who was lost before anything was recorded: the next person to
  // calibrate is tracked instead.
  void ForgetLostUser();
  XnUserID TrackedUser() const { return tracked_; }
  // The pose the skeleton asks for ("Psi"), or empty when it calibrates without one.
  const std::string& CalibrationPose() const { return pose_; }

 private:
  static void XN_CALLBACK_TYPE OnNewUser(XnNodeHandle, XnUserID user, void* flow);
  static void XN_CALLBACK_TYPE OnLostUser(XnNodeHandle, XnUserID user, void* flow);
  static void XN_CALLBACK_TYPE OnPoseDetected(XnNodeHandle, const XnChar*, XnUserID user,
                                              void* flow);
  static void XN_CALLBACK_TYPE OnCalibrationStart(XnNodeHandle, XnUserID user, void* flow);
  static void XN_CALLBACK_TYPE OnCalibrationComplete(XnNodeHandle, XnUserID user,
                                                     XnCalibrationStatus status, void* flow);
  void AskForCalibration(XnUserID user, bool again);
  bool Choosing() const { return tracked_ == 0; }

  XnNodeHandle users_ = nullptr;
  std::string pose_;
  bool posesDetected_ = false;
  FlowPhase phase_ = FlowPhase::WaitingForPerson;
  XnUserID tracked_ = 0;
  int present_ = 0;  // users in the scene, while none is tracked
  XnCallbackHandle userHandlers_ = nullptr;
  XnCallbackHandle poseHandler_ = nullptr;
  XnCallbackHandle startHandler_ = nullptr;
  XnCallbackHandle completeHandler_ = nullptr;
};

}  // namespace record
