/*
 * Runs one user at a time through appearing, pose detection, calibration, tracking and leaving.
 * Advance drives it: See stores the picture's body and may create the user, a timeout may end the
 * user, and then pose detection and calibration move on, but only when there is a new observation.
 * The request methods raise no events themselves; they set flags that later calls of Advance act
 * on. Handlers may call those methods in the middle of a step, so state is generally settled
 * before an event is raised. Observation times and now must come from the same clock.
 */
#include "camera/PersonFlow.h"

#include <algorithm>
#include <limits>

namespace camera {
namespace {

using body::Joint;
using Vec3 = Eigen::Vector3d;

constexpr double kMinimumSegment = 1e-6;

double Segment(const nimodule::BodyPose& pose, Joint from, Joint to) {
  return (pose[to].position - pose[from].position).norm();
}

struct Limb {
  Joint root, middle, end;
};
// Index 0 is left and 1 is right, matching the arrays in BoneLengths.
constexpr Limb kArms[2] = {{Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand},
                           {Joint::RightShoulder, Joint::RightElbow, Joint::RightHand}};
constexpr Limb kLegs[2] = {{Joint::LeftHip, Joint::LeftKnee, Joint::LeftFoot},
                           {Joint::RightHip, Joint::RightKnee, Joint::RightFoot}};

BoneLengths Measure(const nimodule::BodyPose& pose) {
  BoneLengths lengths;
  for (int side = 0; side < 2; ++side) {
    lengths.upperArm[side] = Segment(pose, kArms[side].root, kArms[side].middle);
    lengths.forearm[side] = Segment(pose, kArms[side].middle, kArms[side].end);
    lengths.thigh[side] = Segment(pose, kLegs[side].root, kLegs[side].middle);
    lengths.shin[side] = Segment(pose, kLegs[side].middle, kLegs[side].end);
  }
  return lengths;
}

// Moves the joint so that it lies at the length from the one before it, in the same direction.
Vec3 Lay(Vec3 from, Vec3 to, double length) {
  const Vec3 along = to - from;
  const double current = along.norm();
  if (!(current > kMinimumSegment)) return to;
  return from + along * (length / current);
}

// The end's direction is taken from the middle joint as seen, then applied at its new place.
// Moving the middle first and aiming from there would change the slant of the second segment.
void LayLimb(const Limb& limb, double first, double second, nimodule::BodyPose& pose) {
  const Vec3 middle = pose[limb.middle].position;
  const Vec3 end = pose[limb.end].position;
  pose[limb.middle].position = Lay(pose[limb.root].position, middle, first);
  pose[limb.end].position = pose[limb.middle].position + (Lay(middle, end, second) - middle);
}

}  // namespace

BoneLengths MedianLengths(const std::vector<BoneLengths>& samples) {
  BoneLengths median;
  if (samples.empty()) return median;
  std::vector<double> values(samples.size());
  auto medianOf = [&](auto member, int side) {
    // Refilled for each length because nth_element reorders the values. With an even count the
    // upper of the two middle values is taken: 300, 310, 320, 330 gives 320.
    for (std::size_t i = 0; i < samples.size(); ++i) values[i] = (samples[i].*member)[side];
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  for (int side = 0; side < 2; ++side) {
    median.upperArm[side] = medianOf(&BoneLengths::upperArm, side);
    median.forearm[side] = medianOf(&BoneLengths::forearm, side);
    median.thigh[side] = medianOf(&BoneLengths::thigh, side);
    median.shin[side] = medianOf(&BoneLengths::shin, side);
  }
  return median;
}

void KeepLengths(const BoneLengths& lengths, nimodule::BodyPose& pose) {
  for (int side = 0; side < 2; ++side) {
    LayLimb(kArms[side], lengths.upperArm[side], lengths.forearm[side], pose);
    LayLimb(kLegs[side], lengths.thigh[side], lengths.shin[side], pose);
  }
}

// The settings are held by reference and must outlive the flow.
PersonFlow::PersonFlow(const CameraSettings& settings)
    : settings_(settings), pose_(settings.poseHoldSeconds, settings.poseToleranceDegrees) {}

void PersonFlow::Advance(const std::optional<Observation>& observation, double now, FlowEvents& events) {
  if (observation) See(*observation, events);
  // Checked even without an observation, so that a stalled camera also ends the user.
  if (user_ != 0 && now - lastSeen_ >= settings_.lostAfterSeconds) {
    Leave(events);
    return;
  }
  if (user_ == 0 || !observation) return;
  AdvancePose(observation->seconds, events);
  if (user_ != 0) AdvanceCalibration(observation->seconds, events);
}

void PersonFlow::See(const Observation& observation, FlowEvents& events) {
  bodySeen_ = observation.body.has_value();
  picturesWithSomeone_ = bodySeen_ ? picturesWithSomeone_ + 1 : 0;
  if (!bodySeen_) {
    // Only the confidences drop to zero; the joints keep their last positions.
    std::fill(std::begin(body_.positionConfidence), std::end(body_.positionConfidence), 0.0f);
    std::fill(std::begin(body_.orientationConfidence), std::end(body_.orientationConfidence), 0.0f);
    if (user_ != 0) pose_.Update(std::numeric_limits<double>::infinity(), observation.seconds);
    return;
  }
  // The first four pictures of a run leave no trace but the count, and a picture with nobody sets
  // that back to zero.
  if (user_ == 0 && picturesWithSomeone_ < kNewUserPictures) return;
  body_ = *observation.body;
  lastSeen_ = observation.seconds;
  // Works on the stored copy, before the pose is judged, so the deviation is computed from the
  // corrected limbs.
  if (lengths_) KeepLengths(*lengths_, body_.pose);
  if (user_ == 0) {
    // Ids run from 1 to 65535 and then start at 1 again, skipping 0, which means nobody.
    user_ = lastUser_ = lastUser_ == 0xffff ? 1 : lastUser_ + 1;
    pose_.Reset();
    pose_.Update(PsiPoseDeviation(body_), observation.seconds);
    events.OnNewUser(user_);
    return;
  }
  pose_.Update(PsiPoseDeviation(body_), observation.seconds);
}

void PersonFlow::Leave(FlowEvents& events) {
  const std::uint32_t user = user_;
  // Must come before user_ is cleared, since the end event carries the id. A calibration that has
  // not raised its start event gets no end event here.
  if (calibrating_ && calibrationStarted_) EndCalibration(CalibrationResult::NotInPose, events);
  user_ = 0;
  detectingPose_.clear();
  poseReported_ = false;
  calibrating_ = calibrationStarted_ = abortRequested_ = false;
  lengths_.reset();
  tracking_ = false;
  bodySeen_ = false;
  picturesWithSomeone_ = 0;
  body_ = SolvedBody{};
  // The user is already gone for handlers: a request for this id now returns NoSuchUser.
  events.OnUserExit(user);
  events.OnLostUser(user);
}

void PersonFlow::AdvancePose(double, FlowEvents& events) {
  if (detectingPose_.empty()) return;
  // A copy, because a handler may stop or change the detection and so alter detectingPose_ during
  // the call.
  const std::string pose = detectingPose_;
  if (pose_.IsHeld() && !poseReported_) {
    // Set before the event, so that a handler which starts detection again has its cleared flag
    // kept.
    poseReported_ = true;
    events.OnPoseDetected(pose, user_);
  } else if (!pose_.IsHeld() && poseReported_) {
    poseReported_ = false;
    events.OnOutOfPose(pose, user_);
  }
}

void PersonFlow::AdvanceCalibration(double seconds, FlowEvents& events) {
  if (abortRequested_) {
    abortRequested_ = false;
    EndCalibration(CalibrationResult::ManualAbort, events);
    return;
  }
  if (!calibrating_) return;
  if (!calibrationStarted_) {
    calibrationStarted_ = true;
    calibrationSince_ = seconds;
    samples_.clear();
    events.OnCalibrationStart(user_);
    // The start handler may have aborted or restarted the calibration.
    if (!calibrating_ || !calibrationStarted_) return;
  }
  // A reused calibration still raises its start and end events, but takes no samples and leaves
  // lengths_ as it is.
  if (reuseCalibration_) {
    EndCalibration(CalibrationResult::Success, events);
    return;
  }
  if (settings_.calibrationNeedsPose && !pose_.IsHeld()) {
    EndCalibration(CalibrationResult::NotInPose, events);
    return;
  }
  // Without a body in this picture body_ still holds old positions, which would be counted twice.
  if (bodySeen_) samples_.push_back(Measure(body_.pose));
  if (seconds - calibrationSince_ >= settings_.calibrationSeconds && !samples_.empty()) {
    // Stored before the end event, so that its handler can already call StartTracking.
    lengths_ = MedianLengths(samples_);
    EndCalibration(CalibrationResult::Success, events);
  }
}

void PersonFlow::EndCalibration(CalibrationResult result, FlowEvents& events) {
  // Cleared first, so that a handler can request a new calibration without it being wiped on
  // return.
  calibrating_ = calibrationStarted_ = reuseCalibration_ = false;
  events.OnCalibrationEnd(user_, result);
}

FlowResult PersonFlow::StartPoseDetection(const std::string& pose, std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  detectingPose_ = pose;
  // A pose already held is reported again on the next observation.
  poseReported_ = false;
  return FlowResult::Ok;
}

FlowResult PersonFlow::StopPoseDetection(std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  detectingPose_.clear();
  poseReported_ = false;
  return FlowResult::Ok;
}

FlowResult PersonFlow::RequestCalibration(std::uint32_t user, bool force) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  if (!force && calibrating_) return FlowResult::Ok;
  // A new request overrides an abort still waiting for Advance, which would otherwise end it at
  // once.
  abortRequested_ = false;
  calibrating_ = true;
  calibrationStarted_ = false;
  reuseCalibration_ = !force && lengths_.has_value();
  // Without lengths the limbs are no longer adjusted, so the new samples measure the skeleton as
  // solved, and StartTracking returns NotCalibrated until a calibration succeeds.
  if (force) {
    lengths_.reset();
    tracking_ = false;
  }
  return FlowResult::Ok;
}

FlowResult PersonFlow::AbortCalibration(std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  if (calibrating_) {
    calibrating_ = calibrationStarted_ = false;
    // The ManualAbort event follows from Advance at the next observation, if the user is still
    // there.
    abortRequested_ = true;
  }
  return FlowResult::Ok;
}

FlowResult PersonFlow::StartTracking(std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  if (!lengths_) return FlowResult::NotCalibrated;
  tracking_ = true;
  return FlowResult::Ok;
}

FlowResult PersonFlow::StopTracking(std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  // The measured lengths stay, so tracking can start again without a calibration.
  tracking_ = false;
  return FlowResult::Ok;
}

FlowResult PersonFlow::Reset(std::uint32_t user) {
  if (!IsPresent(user)) return FlowResult::NoSuchUser;
  // The user keeps the id, and pose detection goes on; only calibration and tracking start from
  // nothing.
  tracking_ = calibrating_ = calibrationStarted_ = abortRequested_ = false;
  lengths_.reset();
  return FlowResult::Ok;
}

}  // namespace camera
