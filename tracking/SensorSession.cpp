#include "tracking/SensorSession.h"

#include <cstdlib>

namespace {

// The one session of the process.
SensorSession session;
bool exitShutdownRegistered = false;

constexpr std::int32_t kMissingCapability = -1;

std::int32_t AsStatus(XnStatus status) { return static_cast<std::int32_t>(status); }

// OpenNI 1.5 marks xnShutdown and the older registration calls deprecated (with GCC's warning
// attribute); they are the calls this session is built on, so the warning is silenced at each.
void ShutDownContext() {
  if (session.context == nullptr) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-warning"
  xnShutdown(session.context);
#pragma GCC diagnostic pop
  session.context = nullptr;
  // The node handles went with the context.
  session.depthGenerator = nullptr;
  session.userGenerator = nullptr;
}

// Registered right after xnInit, so it runs before the modules OpenNI loaded are unloaded.
void ShutDownAtExit() { ShutDownContext(); }

}  // namespace

std::int32_t OpenSensorSession() {
  // Opened once per process, so this record is fresh anyway; starting from a fresh one keeps a
  // process that opens again after closing (as a test run does) from seeing old values.
  session = SensorSession{};
  XnStatus status = xnInit(&session.context);
  if (status != XN_STATUS_OK) {
    session.context = nullptr;
    return AsStatus(status);
  }
  if (!exitShutdownRegistered) {
    std::atexit(ShutDownAtExit);
    exitShutdownRegistered = true;
  }

  status = xnSetGlobalMirror(session.context, FALSE);
  if (status != XN_STATUS_OK) return AsStatus(status);

  status = xnCreateDepthGenerator(session.context, &session.depthGenerator, nullptr, nullptr);
  if (status != XN_STATUS_OK) return AsStatus(status);

  XnMapOutputMode mode;
  mode.nXRes = 640;
  mode.nYRes = 480;
  mode.nFPS = 30;
  status = xnSetMapOutputMode(session.depthGenerator, &mode);
  if (status != XN_STATUS_OK) return AsStatus(status);

  status = xnCreateUserGenerator(session.context, &session.userGenerator, nullptr, nullptr);
  if (status != XN_STATUS_OK) return AsStatus(status);

  if (!xnIsCapabilitySupported(session.userGenerator, XN_CAPABILITY_SKELETON)) {
    return kMissingCapability;
  }

  // The registration handles are not kept: the handlers stay until the context goes.
  XnCallbackHandle registration = nullptr;
  xnRegisterUserCallbacks(session.userGenerator, OnNewUser, OnLostUser, nullptr, &registration);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-warning"
  xnRegisterCalibrationCallbacks(session.userGenerator, OnCalibrationStart, OnCalibrationEnd,
                                 nullptr, &registration);
#pragma GCC diagnostic pop

  if (!xnIsCapabilitySupported(session.userGenerator, XN_CAPABILITY_POSE_DETECTION)) {
    return kMissingCapability;
  }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-warning"
  xnRegisterToPoseCallbacks(session.userGenerator, OnPoseDetected, nullptr, nullptr,
                            &registration);
#pragma GCC diagnostic pop

  xnGetSkeletonCalibrationPose(session.userGenerator, session.calibrationPose);
  xnSetSkeletonProfile(session.userGenerator, XN_SKEL_PROFILE_ALL);

  return AsStatus(xnStartGeneratingAll(session.context));
}

void CloseSensorSession() {
  if (session.context == nullptr) return;
  xnStopGeneratingAll(session.context);
  ShutDownContext();
}

const SensorSession& GetSensorSession() { return session; }

void XN_CALLBACK_TYPE OnNewUser(XnNodeHandle, XnUserID user, void*) {
  xnStartPoseDetection(session.userGenerator, session.calibrationPose, user);
}

void XN_CALLBACK_TYPE OnLostUser(XnNodeHandle, XnUserID, void*) {}

void XN_CALLBACK_TYPE OnCalibrationStart(XnNodeHandle, XnUserID, void*) {}

void XN_CALLBACK_TYPE OnCalibrationEnd(XnNodeHandle, XnUserID user, XnBool success, void*) {
  if (success) {
    xnStartSkeletonTracking(session.userGenerator, user);
  } else {
    xnStartPoseDetection(session.userGenerator, session.calibrationPose, user);
  }
}

// Any pose the user is seen in leads to calibration, not only the calibration pose.
void XN_CALLBACK_TYPE OnPoseDetected(XnNodeHandle, const XnChar*, XnUserID user, void*) {
  xnStopPoseDetection(session.userGenerator, user);
  xnRequestSkeletonCalibration(session.userGenerator, user, TRUE);
}
