/*
 * Drives the tracker from the flow's state: resets come first, then measuring, then tracking once
 * the flow is calibrated.
 */
#include "camera/CalibratedUser.h"

namespace camera {

void CalibratedUser::Advance(const PersonFlow& flow, const std::optional<Observation>& observation) {
  const std::uint32_t user = flow.User();
  if (user != user_ || (!flow.IsCalibrated(user) && tracker_.IsCalibrated())) {
    tracker_.Reset();
    tracked_.reset();
    user_ = user;
  }
  if (user == 0 || !observation) return;
  if (!observation->body) {
    tracked_.reset();  // nobody in this picture: the flow's body says so
    return;
  }
  const SolvedBody& seen = *observation->body;
  if (flow.IsCalibrating(user)) tracker_.Measure(seen);
  if (!flow.IsCalibrated(user)) return;
  if (!tracker_.IsCalibrated()) {
    // Measuring this picture too lets calibration succeed without earlier samples; if it still
    // fails, Track returns the body unchanged and the next one seen tries again.
    tracker_.Measure(seen);
    tracker_.Calibrate();
  }
  tracked_ = tracker_.Track(seen, observation->seconds);
}

}  // namespace camera
