/*
 * Plays one or two scripted users against the scene clock and reports their life as events.
 * Advance stores the clock, works out who is present, lets users appear or leave, then moves pose
 * detection and calibration forward for those present. The request methods raise no events
 * themselves: they set flags, timed by the clock of the latest Advance, and Advance acts on them.
 * Handlers may call those methods in the middle of Advance, so a user's flags are changed before
 * the event goes out.
 */
#include "replay/UserFlow.h"

#include <algorithm>
#include <cmath>

namespace replay {

namespace {

// Where the users' current round began. The settings give a round's moments in the cycle's own
// unit, so only that part of the clock is moved back.
SceneClock RoundStart(const TimeSpec& cycle, const SceneClock& now) {
  SceneClock start;
  if (cycle.never) return start;
  if (cycle.inFrames) {
    const auto length = static_cast<std::uint64_t>(cycle.amount);
    // With rounds of 100 frames, frame 250 belongs to the round that began at 250 - 50 = 200.
    start.frame = now.frame - now.frame % length;
  } else {
    // A frame's seconds are summed in steps, so a round's last frame may fall a hair short.
    start.seconds = cycle.amount * std::floor(now.seconds / cycle.amount + 1e-9);
  }
  return start;
}

}  // namespace

// Both moments count from the start of the round, and userLost wins once both are reached.
bool UsersPresent(const ReplaySettings& settings, const SceneClock& now) {
  const SceneClock start = RoundStart(settings.userCycle, now);
  return Reached(settings.userAppears, start, now) && !Reached(settings.userLost, start, now);
}

// The settings are kept by reference and must outlive the flow. Slot order decides the order of
// events and of ListUsers.
ScriptedFlow::ScriptedFlow(const ReplaySettings& settings) : settings_(settings) {
  User main;
  main.id = kMainUserId;
  main.canTakePose = true;
  User second;
  second.id = kSecondUserId;
  switch (settings.secondUser) {
    case SecondUser::None:
      users_[userCount_++] = main;
      break;
    case SecondUser::Before:
      users_[userCount_++] = second;
      users_[userCount_++] = main;
      break;
    case SecondUser::After:
      users_[userCount_++] = main;
      users_[userCount_++] = second;
      break;
  }
}

void ScriptedFlow::Advance(const SceneClock& now, FlowEvents& events) {
  // Stored first, so a request made by a handler during this call is timed from the current clock.
  now_ = now;
  const bool present = UsersPresent(settings_, now);
  for (int i = 0; i < userCount_; ++i) {
    User& user = users_[i];
    if (present && !user.appeared) {
      user.appeared = true;
      user.present = true;
      events.OnNewUser(user.id);
    }
  }
  for (int i = 0; i < userCount_; ++i) {
    User& user = users_[i];
    if (!present && user.present) {
      // Whatever was under way ends without an event of its own. The users come back next round
      // if the scene has rounds; otherwise they are gone for good.
      const std::uint32_t id = user.id;
      const bool canTakePose = user.canTakePose;
      // Wiped before the exit events, so a handler asking about this user already gets NoSuchUser.
      // nextOutcome_ lies outside the wipe: the calibration script carries on across rounds.
      user = User{};
      user.id = id;
      user.canTakePose = canTakePose;
      user.appeared = settings_.userCycle.never;
      events.OnUserExit(id);
      events.OnLostUser(id);
    }
  }
  for (int i = 0; i < userCount_; ++i) {
    User& user = users_[i];
    if (user.present && user.canTakePose && user.detectingPose && !user.inPose &&
        Reached(settings_.poseDelay, user.poseSince, now)) {
      // Stays set until a calibration finishes, detection restarts or the user leaves, so the pose
      // is not reported at every Advance.
      user.inPose = true;
      events.OnPoseDetected(settings_.poseName, user.id);
    }
    // Comes after the pose event, so a calibration requested by its handler starts within this
    // same Advance.
    if (user.present) AdvanceCalibration(user, events);
  }
}

void ScriptedFlow::AdvanceCalibration(User& user, FlowEvents& events) {
  if (user.abortRequested) {
    user.abortRequested = false;
    events.OnCalibrationEnd(user.id, CalibrationResult::ManualAbort);
    return;
  }
  if (!user.calibrating) return;
  if (!user.calibrationStarted) {
    // Set before the event: a new request from the handler clears it, which is how the check below
    // notices a restart.
    user.calibrationStarted = true;
    events.OnCalibrationStart(user.id);
    // The start handler may have aborted or restarted the calibration.
    if (!user.calibrating || !user.calibrationStarted) return;
  }
  // The wait counts from the request, not from the start event. A reused calibration skips it, so
  // its start and end come in the same Advance.
  if (!user.reuseCalibration && !Reached(settings_.calibrationTime, user.calibrationSince, now_)) {
    return;
  }
  const CalibrationResult result =
      user.reuseCalibration ? CalibrationResult::Success : NextOutcome(user);
  user.calibrating = false;
  user.reuseCalibration = false;
  // Already set when OnCalibrationEnd goes out, so its handler can call StartTracking at once.
  user.calibrated = result == CalibrationResult::Success;
  // Calibrating ends the pose; a client still detecting hears the user leave it.
  if (user.inPose) {
    user.inPose = false;
    if (user.detectingPose) events.OnOutOfPose(settings_.poseName, user.id);
  }
  events.OnCalibrationEnd(user.id, result);
}

CalibrationResult ScriptedFlow::NextOutcome(const User& user) {
  // The bystander never calibrates; the main user follows the script, its last entry repeating.
  if (!user.canTakePose) return CalibrationResult::NotInPose;
  // With two entries the index runs 0, 1, 1, 1. The list must hold at least one entry, or the
  // unsigned size() - 1 wraps around.
  const std::size_t index = std::min(nextOutcome_, settings_.calibrations.size() - 1);
  ++nextOutcome_;
  return settings_.calibrations[index] == CalibrationOutcome::Succeed
             ? CalibrationResult::Success
             : CalibrationResult::NotInPose;
}

int ScriptedFlow::ListUsers(std::uint32_t* users, int capacity) const {
  int count = 0;
  for (int i = 0; i < userCount_; ++i) {
    if (!users_[i].present) continue;
    // Counting goes on past a full array: with two users present and capacity 1, one id is written
    // and 2 is returned.
    if (count < capacity) users[count] = users_[i].id;
    ++count;
  }
  return count;
}

const ScriptedFlow::User* ScriptedFlow::Find(std::uint32_t user) const {
  for (int i = 0; i < userCount_; ++i) {
    if (users_[i].id == user && users_[i].present) return &users_[i];
  }
  return nullptr;
}

ScriptedFlow::User* ScriptedFlow::Find(std::uint32_t user) {
  return const_cast<User*>(static_cast<const ScriptedFlow*>(this)->Find(user));
}

bool ScriptedFlow::IsTracking(std::uint32_t user) const {
  const User* found = Find(user);
  return found != nullptr && found->tracking;
}

bool ScriptedFlow::IsCalibrated(std::uint32_t user) const {
  const User* found = Find(user);
  return found != nullptr && found->calibrated;
}

bool ScriptedFlow::IsCalibrating(std::uint32_t user) const {
  const User* found = Find(user);
  return found != nullptr && found->calibrating;
}

FlowResult ScriptedFlow::StartPoseDetection(const std::string& pose, std::uint32_t user) {
  (void)pose;  // the user takes the scripted pose whichever was asked for
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  found->detectingPose = true;
  // Forgetting the pose and restarting the wait makes a repeated call report the pose again after
  // another full delay.
  found->inPose = false;
  found->poseSince = now_;
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::StopPoseDetection(std::uint32_t user) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  found->detectingPose = false;
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::RequestCalibration(std::uint32_t user, bool force) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  if (!force && found->calibrating) return FlowResult::Ok;
  // A new request before the next Advance replaces a pending abort, whose end event is then not
  // sent.
  found->abortRequested = false;
  found->calibrating = true;
  found->calibrationStarted = false;
  found->calibrationSince = now_;
  found->reuseCalibration = !force && found->calibrated;
  if (force) {
    found->calibrated = false;
    found->tracking = false;
  }
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::AbortCalibration(std::uint32_t user) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  if (found->calibrating) {
    found->calibrating = false;
    // The ManualAbort event waits for the next Advance. An earlier successful calibration stays
    // valid.
    found->abortRequested = true;
  }
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::StartTracking(std::uint32_t user) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  if (!found->calibrated) return FlowResult::NotCalibrated;
  found->tracking = true;
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::StopTracking(std::uint32_t user) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  found->tracking = false;
  return FlowResult::Ok;
}

FlowResult ScriptedFlow::Reset(std::uint32_t user) {
  User* found = Find(user);
  if (found == nullptr) return FlowResult::NoSuchUser;
  found->tracking = false;
  // Dropping both flags ends a calibration under way without an end event; pose detection carries
  // on.
  found->calibrated = false;
  found->calibrating = false;
  found->abortRequested = false;
  return FlowResult::Ok;
}

}  // namespace replay
