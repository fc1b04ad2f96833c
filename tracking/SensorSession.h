#pragma once
// The process's one connection to the depth sensor through OpenNI: a context with a depth
// generator and a user generator, and the calibration flow that the five event handlers drive
// entirely by calls into OpenNI. The handlers keep no state of their own.
#include <XnOpenNI.h>

#include <cstdint>

struct SensorSession {
  XnContext* context = nullptr;           // none until xnInit succeeds and after shutdown
  XnNodeHandle depthGenerator = nullptr;  // configured once, not used afterwards
  XnNodeHandle userGenerator = nullptr;
  XnChar calibrationPose[XN_MAX_NAME_LENGTH] = {};  // as OpenNI names it; empty when unknown
};

// Creates and configures the generators, registers the handlers and starts generating.
// Returns 0 when the session runs, the status of the OpenNI step that failed, or -1 when the
// user generator lacks "User::Skeleton" or "User::PoseDetection". A failed open leaves what was
// made in place, to be closed by CloseSensorSession. Called once per process.
std::int32_t OpenSensorSession();

// Stops generating and shuts the context down; a session without a context is left alone, so a
// second call does nothing. A context still open when the process exits is shut down then.
void CloseSensorSession();

// The process's session, for the per-frame sampling.
const SensorSession& GetSensorSession();

// The event handlers OpenNI calls; each ignores the node and cookie it is given and works on the
// session's user generator.
void XN_CALLBACK_TYPE OnNewUser(XnNodeHandle node, XnUserID user, void* cookie);
void XN_CALLBACK_TYPE OnLostUser(XnNodeHandle node, XnUserID user, void* cookie);
void XN_CALLBACK_TYPE OnCalibrationStart(XnNodeHandle node, XnUserID user, void* cookie);
void XN_CALLBACK_TYPE OnCalibrationEnd(XnNodeHandle node, XnUserID user, XnBool success,
                                       void* cookie);
void XN_CALLBACK_TYPE OnPoseDetected(XnNodeHandle node, const XnChar* pose, XnUserID user,
                                     void* cookie);
