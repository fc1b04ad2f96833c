#pragma once
// The scripted life of the users the replay module plays: when they appear and are lost, when the
// main user is seen in a pose while pose detection runs, and how each calibration ends.
#include <cstdint>
#include <string>

#include "nimodule/UserFlow.h"
#include "replay/Settings.h"

namespace replay {

constexpr std::uint32_t kMainUserId = 1;    // the user who performs the motion
constexpr std::uint32_t kSecondUserId = 2;  // a bystander who never takes the pose

using nimodule::CalibrationResult;
using nimodule::FlowEvents;
using nimodule::FlowResult;
using nimodule::SceneClock;

// Whether the scripted users are in the scene at a scene time.
bool UsersPresent(const ReplaySettings& settings, const SceneClock& now);

class ScriptedFlow : public nimodule::UserFlow {
 public:
  explicit ScriptedFlow(const ReplaySettings& settings);

  void Advance(const SceneClock& now, FlowEvents& events) override;

  int ListUsers(std::uint32_t* users, int capacity) const override;

  bool IsPresent(std::uint32_t user) const override { return Find(user) != nullptr; }
  bool IsTracking(std::uint32_t user) const override;
  bool IsCalibrated(std::uint32_t user) const override;
  bool IsCalibrating(std::uint32_t user) const override;

  FlowResult StartPoseDetection(const std::string& pose, std::uint32_t user) override;
  FlowResult StopPoseDetection(std::uint32_t user) override;
  // An unforced request reuses a finished calibration and leaves one under way alone.
  FlowResult RequestCalibration(std::uint32_t user, bool force) override;
  FlowResult AbortCalibration(std::uint32_t user) override;
  FlowResult StartTracking(std::uint32_t user) override;
  FlowResult StopTracking(std::uint32_t user) override;
  FlowResult Reset(std::uint32_t user) override;

 private:
  struct User {
    std::uint32_t id = 0;
    bool canTakePose = false;
    bool appeared = false;
    bool present = false;
    bool detectingPose = false;
    bool inPose = false;  // seen in the pose during the current detection
    SceneClock poseSince;
    bool calibrating = false;
    bool calibrationStarted = false;
    bool reuseCalibration = false;
    bool abortRequested = false;
    SceneClock calibrationSince;
    bool calibrated = false;
    bool tracking = false;
  };

  const User* Find(std::uint32_t user) const;
  User* Find(std::uint32_t user);
  void AdvanceCalibration(User& user, FlowEvents& events);
  CalibrationResult NextOutcome(const User& user);

  const ReplaySettings& settings_;
  User users_[2];
  int userCount_ = 0;
  SceneClock now_;
  std::size_t nextOutcome_ = 0;
};

}  // namespace replay
