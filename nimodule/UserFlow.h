#pragma once
// The life of a module's users as OpenNI sees it: who is listed, pose detection, calibration and
// tracking. A module supplies its own flow (a script, or what a camera observes); the user
// generator forwards OpenNI's requests to it and, each new frame, lets it raise the events that
// are due. Events may call back into the flow.
#include <cstdint>
#include <string>

#include "nimodule/SceneClock.h"

namespace nimodule {

enum class FlowResult { Ok, NoSuchUser, NotCalibrated };
enum class CalibrationResult { Success, NotInPose, ManualAbort };

class FlowEvents {
 public:
  virtual ~FlowEvents() = default;
  virtual void OnNewUser(std::uint32_t user) = 0;
  virtual void OnUserExit(std::uint32_t user) = 0;
  virtual void OnLostUser(std::uint32_t user) = 0;
  virtual void OnPoseDetected(const std::string& pose, std::uint32_t user) = 0;
  virtual void OnOutOfPose(const std::string& pose, std::uint32_t user) = 0;
  virtual void OnCalibrationStart(std::uint32_t user) = 0;
  virtual void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) = 0;
};

class UserFlow {
 public:
  virtual ~UserFlow() = default;

  // Moves the flow to a new frame, raising the events that are due.
  virtual void Advance(const SceneClock& now, FlowEvents& events) = 0;

  // The listed users in listing order, up to capacity; returns how many are listed.
  virtual int ListUsers(std::uint32_t* users, int capacity) const = 0;

  virtual bool IsPresent(std::uint32_t user) const = 0;
  virtual bool IsTracking(std::uint32_t user) const = 0;
  virtual bool IsCalibrated(std::uint32_t user) const = 0;
  virtual bool IsCalibrating(std::uint32_t user) const = 0;

  virtual FlowResult StartPoseDetection(const std::string& pose, std::uint32_t user) = 0;
  virtual FlowResult StopPoseDetection(std::uint32_t user) = 0;
  // A forced request always calibrates anew; an unforced one may reuse a finished calibration.
  virtual FlowResult RequestCalibration(std::uint32_t user, bool force) = 0;
  virtual FlowResult AbortCalibration(std::uint32_t user) = 0;
  virtual FlowResult StartTracking(std::uint32_t user) = 0;
  virtual FlowResult StopTracking(std::uint32_t user) = 0;
  virtual FlowResult Reset(std::uint32_t user) = 0;
};

}  // namespace nimodule
