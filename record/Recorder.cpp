/*
 * Turns live skeleton tracking into evenly spaced frames, in two stages that share one stop
 * request and one message stream. AwaitTracking pumps sensor frames, whose events drive the
 * calibration flow, until a user is tracked. Record then reads that user's joints and passes them
 * through a FrameResampler into the recording. A stop, a lost person or the frame limit ends the
 * second stage but keeps the frames taken so far.
 */
#include "record/Recorder.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

#include "record/FrameResampler.h"

namespace record {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// N frames span N - 1 intervals: 31 frames at 30 Hz last 1.0 s. There must be at least one frame,
// because the size is unsigned and 0 - 1 would wrap.
double RecordedSeconds(const Recording& recording) {
  return static_cast<double>(recording.frames.size() - 1) * recording.frameSeconds;
}

std::string PhaseLine(FlowPhase phase, const CalibrationFlow& flow) {
  switch (phase) {
    case FlowPhase::WaitingForPerson:
      return "waiting for a person";
    case FlowPhase::TakePose:
      return "take the calibration pose: " + flow.CalibrationPose();
    case FlowPhase::Calibrating:
      return "calibrating";
    case FlowPhase::PoseAgain:
      return "the calibration failed; take the calibration pose again: " + flow.CalibrationPose();
    case FlowPhase::CalibratingAgain:
      return "the calibration failed; calibrating again";
    default:
      return "";
  }
}

// Waits until the flow's user is tracked: true then, false when the time is up or a stop came.
bool AwaitTracking(SensorConnection& sensor, CalibrationFlow& flow, const RecordOptions& options,
                   StopSignals& stop, std::ostream& messages) {
  const auto start = std::chrono::steady_clock::now();
  messages << PhaseLine(FlowPhase::WaitingForPerson, flow) << std::endl;
  FlowPhase said = FlowPhase::WaitingForPerson;
  while (true) {
    if (stop.Requested()) {
      messages << "stopped before anyone was tracked; nothing was written" << std::endl;
      return false;
    }
    // The result is not looked at: after a failed update the loop still goes on to the time limit
    // below.
    sensor.NextFrame();
    if (flow.Phase() == FlowPhase::Lost) flow.ForgetLostUser();
    const FlowPhase phase = flow.Phase();
    if (phase == FlowPhase::Tracking && xnIsSkeletonTracking(sensor.Users(), flow.TrackedUser())) {
      return true;
    }
    if (phase != said && phase != FlowPhase::Tracking) {
      messages << PhaseLine(phase, flow) << std::endl;
      said = phase;
    }
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    if (waited.count() >= options.waitSeconds) {
      messages << "nobody was tracked within " << Seconds(options.waitSeconds)
               << "; nothing was written" << std::endl;
      return false;
    }
  }
}

}  // namespace

Recording Record(SensorConnection& sensor, CalibrationFlow& flow, const RecordOptions& options,
                 StopSignals& stop, std::ostream& messages) {
  Recording recording;
  if (!AwaitTracking(sensor, flow, options, stop, messages)) return recording;

  const double rate = options.rate.value_or(sensor.FramesPerSecond());
  recording.frameSeconds = 1.0 / rate;
  // One more frame than intervals: 2 s at 30 Hz gives floor(60.000001) + 1 = 61. The small addend
  // keeps a product such as 59.9999999 from losing a frame. Without a time the count is infinite,
  // and the comparison below caps it before the cast to int, which could not hold it.
  const double asked = options.seconds ? std::floor(*options.seconds * rate + 1e-6) + 1 : HUGE_VAL;
  const int wanted = asked > kMaxRecordedFrames ? kMaxRecordedFrames : static_cast<int>(asked);
  FrameResampler resampler(rate);
  const XnUserID user = flow.TrackedUser();
  std::optional<BodySample> first = sensor.Joints(user);
  if (!first) {
    messages << "the tracked skeleton could not be read; nothing was written" << std::endl;
    return recording;
  }
  resampler.Add(*first, recording.frames);
  // From here on a stop or a lost person still counts as recorded; the returns above leave the
  // outcome at Nobody.
  recording.outcome = RecordOutcome::Recorded;
  messages << "recording: "
           << (options.seconds ? Seconds(*options.seconds) : std::string("until Ctrl+C"))
           << std::endl;

  double lastTime = first->seconds;
  while (static_cast<int>(recording.frames.size()) < wanted) {
    if (stop.Requested()) {
      messages << "stopped after " << Seconds(RecordedSeconds(recording)) << std::endl;
      break;
    }
    if (!sensor.NextFrame()) continue;
    const bool tracked =
        flow.Phase() == FlowPhase::Tracking && xnIsSkeletonTracking(sensor.Users(), user);
    const std::optional<BodySample> body = tracked ? sensor.Joints(user) : std::nullopt;
    if (!body) {
      messages << "the person was lost after " << Seconds(RecordedSeconds(recording))
               << "; the recording ends there" << std::endl;
      break;
    }
    // Keeps the sample times handed to the resampler strictly increasing.
    if (body->seconds <= lastTime) continue;  // no new frame
    lastTime = body->seconds;
    resampler.Add(*body, recording.frames);
  }
  // One Add can append several frames and so pass the wanted count; the surplus is cut off.
  if (static_cast<int>(recording.frames.size()) > wanted)
    recording.frames.resize(static_cast<std::size_t>(wanted));
  // Said when the limit, not the asked time, ended the recording.
  if (asked > kMaxRecordedFrames &&
      static_cast<int>(recording.frames.size()) >= kMaxRecordedFrames) {
    messages << "the recording is as long as it may be (" << kMaxRecordedFrames << " frames)"
             << std::endl;
  }
  return recording;
}

}  // namespace record
