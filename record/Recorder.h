#pragma once
// One recording: leads the first person through the calibration flow, saying on standard error
// what it waits for (one line a phase), then takes the tracked user's joints every frame until
// the time is up, a stop is asked for or the person is lost.
#include <iosfwd>
#include <vector>

#include "record/BodySample.h"
#include "record/CalibrationFlow.h"
#include "record/RecordOptions.h"
#include "record/SensorConnection.h"
#include "record/StopSignals.h"

namespace record {

// The most frames a recording keeps: its file stays well within what the replay sensor reads.
inline constexpr int kMaxRecordedFrames = 80000;

enum class RecordOutcome {
  Recorded,
  Nobody,  // nobody was tracked in time, or a stop came first
};

struct Recording {
  RecordOutcome outcome = RecordOutcome::Nobody;
  std::vector<BodySample> frames;  // one every frameSeconds
  double frameSeconds = 1.0 / 30.0;
};

Recording Record(SensorConnection& sensor, CalibrationFlow& flow, const RecordOptions& options,
                 StopSignals& stop, std::ostream& messages);

}  // namespace record
