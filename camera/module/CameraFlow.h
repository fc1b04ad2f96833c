#pragma once
// The camera module's user flow as the shell's user generator drives it: OpenNI's requests go
// to the person's flow, and each new frame passes on the events that taking it raised.
#include "camera/module/CameraBodies.h"
#include "nimodule/UserFlow.h"

namespace camera {

class CameraFlow : public nimodule::UserFlow {
 public:
  // bodies is the sensor's source, which outlives the user generator's flow.
  explicit CameraFlow(CameraBodies& bodies) : bodies_(bodies), flow_(bodies.Flow()) {}

  void Advance(const nimodule::SceneClock&, FlowEvents& events) override { bodies_.DeliverEvents(events); }
  int ListUsers(std::uint32_t* users, int capacity) const override {
    if (flow_.User() == 0) return 0;
    if (capacity > 0) users[0] = flow_.User();
    return 1;
  }
  bool IsPresent(std::uint32_t user) const override { return flow_.IsPresent(user); }
  bool IsTracking(std::uint32_t user) const override { return flow_.IsTracking(user); }
  bool IsCalibrated(std::uint32_t user) const override { return flow_.IsCalibrated(user); }
  bool IsCalibrating(std::uint32_t user) const override { return flow_.IsCalibrating(user); }
  FlowResult StartPoseDetection(const std::string& pose, std::uint32_t user) override {
    return flow_.StartPoseDetection(pose, user);
  }
  FlowResult StopPoseDetection(std::uint32_t user) override { return flow_.StopPoseDetection(user); }
  FlowResult RequestCalibration(std::uint32_t user, bool force) override {
    return flow_.RequestCalibration(user, force);
  }
  FlowResult AbortCalibration(std::uint32_t user) override { return flow_.AbortCalibration(user); }
  FlowResult StartTracking(std::uint32_t user) override { return flow_.StartTracking(user); }
  FlowResult StopTracking(std::uint32_t user) override { return flow_.StopTracking(user); }
  FlowResult Reset(std::uint32_t user) override { return flow_.Reset(user); }

 private:
  CameraBodies& bodies_;
  PersonFlow& flow_;
};

}  // namespace camera
