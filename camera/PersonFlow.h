#pragma once
// The life of the user the camera sees, moved by what the network finds in each picture and by
// OpenNI's requests: a person seen in several consecutive pictures becomes a new user; nobody
// seen for a while ends the user;
// pose detection sees "Psi" held; calibration measures the bone lengths while the pose is held
// and fails when it is left early; a tracked user's skeleton keeps the measured lengths.
// Events are raised from Advance, on the caller's thread, and may call back into the flow.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/PsiPose.h"
#include "camera/Settings.h"
#include "camera/SkeletonSolver.h"
#include "nimodule/UserFlow.h"

namespace camera {

using nimodule::CalibrationResult;
using nimodule::FlowEvents;
using nimodule::FlowResult;

// A person becomes a new user once seen in this many consecutive pictures: one picture can give
// a confident skeleton where nobody is (grass, a coat on a chair).
constexpr int kNewUserPictures = 5;

// The lengths, in millimetres, of the segments a calibration measures.
struct BoneLengths {
  double upperArm[2] = {};  // left, right
  double forearm[2] = {};
  double thigh[2] = {};
  double shin[2] = {};
};

// One picture's outcome: when it was taken (seconds on a steady clock) and the body seen in it.
struct Observation {
  double seconds = 0.0;
  std::optional<SolvedBody> body;  // empty: nobody
};

class PersonFlow {
 public:
  explicit PersonFlow(const CameraSettings& settings);

  // Takes the newest observation, if there is one, and the time now: with nobody seen for the
  // settings' lost_after (no pictures count as nobody), the user leaves.
  void Advance(const std::optional<Observation>& observation, double now, FlowEvents& events);

  // The user's id, 0 while nobody is there.
  std::uint32_t User() const { return user_; }
  bool IsPresent(std::uint32_t user) const { return user != 0 && user == user_; }
  bool IsTracking(std::uint32_t user) const { return IsPresent(user) && tracking_; }
  bool IsCalibrated(std::uint32_t user) const { return IsPresent(user) && lengths_.has_value(); }
  bool IsCalibrating(std::uint32_t user) const { return IsPresent(user) && calibrating_; }
  // The user's skeleton in the newest picture; every confidence 0 when that picture had nobody.
  const SolvedBody& Body() const { return body_; }
  const std::optional<BoneLengths>& MeasuredLengths() const { return lengths_; }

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
  void See(const Observation& observation, FlowEvents& events);
  void Leave(FlowEvents& events);
  void AdvancePose(double seconds, FlowEvents& events);
  void AdvanceCalibration(double seconds, FlowEvents& events);
  void EndCalibration(CalibrationResult result, FlowEvents& events);

  const CameraSettings& settings_;
  std::uint32_t user_ = 0;
  std::uint32_t lastUser_ = 0;
  double lastSeen_ = 0.0;
  SolvedBody body_;
  bool bodySeen_ = false;
  int picturesWithSomeone_ = 0;  // consecutive, while nobody is the user
  PoseHold pose_;
  std::string detectingPose_;  // empty while pose detection is off
  bool poseReported_ = false;
  bool calibrating_ = false;
  bool calibrationStarted_ = false;
  bool abortRequested_ = false;
  bool reuseCalibration_ = false;
  double calibrationSince_ = 0.0;
  std::vector<BoneLengths> samples_;
  std::optional<BoneLengths> lengths_;
  bool tracking_ = false;
};

// The median of each length over the samples.
BoneLengths MedianLengths(const std::vector<BoneLengths>& samples);

// The body with every limb segment laid along its seen direction at the measured length,
// outward from the shoulders and hips.
void KeepLengths(const BoneLengths& lengths, nimodule::BodyPose& pose);

}  // namespace camera
