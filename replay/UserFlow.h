#pragma once
// The scripted life of the users the module plays: when they appear and are lost, when the main
// user is seen in a pose while pose detection runs, and how each calibration ends. Clients move
// it with OpenNI's requests; each frame Advance raises the events that are due. Events may call
// back into the flow.
#include <cstdint>
#include <string>

#include "replay/SceneClock.h"
#include "replay/Settings.h"

namespace replay {

constexpr std::uint32_t kMainUserId = 1;    // the user who performs the motion
constexpr std::uint32_t kSecondUserId = 2;  // a bystander who never takes the pose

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

// Whether the scripted users are in the scene at a scene time.
bool UsersPresent(const ReplaySettings& settings, const SceneClock& now);

class UserFlow {
 public:
  explicit UserFlow(const ReplaySettings& settings);

  void Advance(const SceneClock& now, FlowEvents& events);

  // The listed users in listing order, up to capacity; returns how many are listed.
  int ListUsers(std::uint32_t* users, int capacity) const;

  bool IsPresent(std::uint32_t user) const { return Find(user) != nullptr; }
  bool IsTracking(std::uint32_t user) const;
  bool IsCalibrated(std::uint32_t user) const;
  bool IsCalibrating(std::uint32_t user) const;

  FlowResult StartPoseDetection(const std::string& pose, std::uint32_t user);
  FlowResult StopPoseDetection(std::uint32_t user);
  // A forced request always calibrates anew; an unforced one reuses a finished calibration and
  // leaves one under way alone.
  FlowResult RequestCalibration(std::uint32_t user, bool force);
  FlowResult AbortCalibration(std::uint32_t user);
  FlowResult StartTracking(std::uint32_t user);
  FlowResult StopTracking(std::uint32_t user);
  FlowResult Reset(std::uint32_t user);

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
