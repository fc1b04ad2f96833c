/*
 * Takes one person from first sight to skeleton tracking through OpenNI callbacks that share
 * phase_, tracked_ and present_. Attach has to come first: it stores the generator and settles
 * whether pose_ is empty, which picks the path in AskForCalibration. Control then runs from a new
 * user, through a detected pose when one is needed, to a finished calibration that either sets
 * tracked_ or asks again. While tracked_ is nonzero, the handlers change the phase only when that
 * user is lost.
 */
#include "record/CalibrationFlow.h"

namespace record {

bool CalibrationFlow::Attach(XnNodeHandle users, std::string& error) {
  users_ = users;
  XnChar pose[XN_MAX_NAME_LENGTH] = {};
  if (xnNeedPoseForSkeletonCalibration(users_) &&
      xnGetSkeletonCalibrationPose(users_, pose) == XN_STATUS_OK && pose[0] != '\0') {
    if (!xnIsCapabilitySupported(users_, XN_CAPABILITY_POSE_DETECTION)) {
      error = std::string("the skeleton needs the pose ") + pose +
              ", and the user generator has no " + XN_CAPABILITY_POSE_DETECTION + " capability";
      return false;
    }
    pose_ = pose;
  }
  // The chain stops at the first refusal, and the destructor releases the handlers registered
  // before it. Each gets this as its cookie, so the object must stay at its address.
  bool registered = xnRegisterUserCallbacks(users_, OnNewUser, OnLostUser, this, &userHandlers_) ==
                        XN_STATUS_OK &&
                    xnRegisterToCalibrationStart(users_, OnCalibrationStart, this,
                                                 &startHandler_) == XN_STATUS_OK &&
                    xnRegisterToCalibrationComplete(users_, OnCalibrationComplete, this,
                                                    &completeHandler_) == XN_STATUS_OK;
  if (registered && !pose_.empty()) {
    registered =
        xnRegisterToPoseDetected(users_, OnPoseDetected, this, &poseHandler_) == XN_STATUS_OK;
  }
  if (!registered) error = "the user generator refuses the calibration's handlers";
  return registered;
}

CalibrationFlow::~CalibrationFlow() {
  // A null handle was never registered, so this also covers an Attach that stopped midway or never
  // ran.
  if (userHandlers_ != nullptr) xnUnregisterUserCallbacks(users_, userHandlers_);
  if (startHandler_ != nullptr) xnUnregisterFromCalibrationStart(users_, startHandler_);
  if (completeHandler_ != nullptr) xnUnregisterFromCalibrationComplete(users_, completeHandler_);
  if (poseHandler_ != nullptr) xnUnregisterFromPoseDetected(users_, poseHandler_);
}

void CalibrationFlow::ForgetLostUser() {
  // Zero makes Choosing() true again, which reopens the handlers to new users.
  tracked_ = 0;
  present_ = 0;
  phase_ = FlowPhase::WaitingForPerson;
}

void CalibrationFlow::AskForCalibration(XnUserID user, bool again) {
  if (pose_.empty()) {
    xnRequestSkeletonCalibration(users_, user, TRUE);
    phase_ = again ? FlowPhase::CalibratingAgain : FlowPhase::Calibrating;
  } else {
    // Calibration is not requested here; OnPoseDetected does that once the pose is seen.
    xnStartPoseDetection(users_, pose_.c_str(), user);
    phase_ = again ? FlowPhase::PoseAgain : FlowPhase::TakePose;
  }
}

void XN_CALLBACK_TYPE CalibrationFlow::OnNewUser(XnNodeHandle, XnUserID user, void* cookie) {
  auto& flow = *static_cast<CalibrationFlow*>(cookie);
  if (!flow.Choosing()) return;
  ++flow.present_;
  flow.AskForCalibration(user, false);
}

void XN_CALLBACK_TYPE CalibrationFlow::OnLostUser(XnNodeHandle, XnUserID user, void* cookie) {
  auto& flow = *static_cast<CalibrationFlow*>(cookie);
  if (!flow.Choosing()) {
    // tracked_ keeps the lost user's id, so nobody else is taken until ForgetLostUser clears it.
    if (user == flow.tracked_) flow.phase_ = FlowPhase::Lost;
    return;
  }
  // With two people present, one leaving gives 1 and the phase stands; the second gives 0 and the
  // wait starts over.
  if (flow.present_ > 0) --flow.present_;
  if (flow.present_ == 0) flow.phase_ = FlowPhase::WaitingForPerson;
}

void XN_CALLBACK_TYPE CalibrationFlow::OnPoseDetected(XnNodeHandle, const XnChar*, XnUserID user,
                                                      void* cookie) {
  auto& flow = *static_cast<CalibrationFlow*>(cookie);
  // Stopped before the Choosing() test, so a detection still running for a second person ends even
  // after the first is tracked.
  xnStopPoseDetection(flow.users_, user);
  if (!flow.Choosing()) return;
  xnRequestSkeletonCalibration(flow.users_, user, TRUE);
  flow.phase_ = FlowPhase::Calibrating;
}

void XN_CALLBACK_TYPE CalibrationFlow::OnCalibrationStart(XnNodeHandle, XnUserID, void* cookie) {
  auto& flow = *static_cast<CalibrationFlow*>(cookie);
  // CalibratingAgain is kept, or the start of the retry would hide that an attempt had failed.
  if (flow.Choosing() && flow.phase_ != FlowPhase::CalibratingAgain) {
    flow.phase_ = FlowPhase::Calibrating;
  }
}

void XN_CALLBACK_TYPE CalibrationFlow::OnCalibrationComplete(XnNodeHandle, XnUserID user,
                                                             XnCalibrationStatus status,
                                                             void* cookie) {
  auto& flow = *static_cast<CalibrationFlow*>(cookie);
  if (!flow.Choosing()) return;
  if (status == XN_CALIBRATION_STATUS_OK) {
    xnStartSkeletonTracking(flow.users_, user);
    // From here Choosing() is false, so a calibration completed later for someone else is ignored.
    flow.tracked_ = user;
    flow.phase_ = FlowPhase::Tracking;
  } else {
    flow.AskForCalibration(user, true);
  }
}

}  // namespace record
