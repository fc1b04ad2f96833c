#pragma once
// The skeleton the camera module gives for its user: the flow's (the network's solve) until the
// flow has the user calibrated, then the body tracker's. The tracker measures while the flow
// calibrates, and starts afresh for a new user or once the flow's calibration is gone.
#include <cstdint>
#include <optional>

#include "camera/BodyTracker.h"
#include "camera/PersonFlow.h"

namespace camera {

class CalibratedUser {
 public:
  explicit CalibratedUser(const BoneFilterSettings& filter = {}) : tracker_(filter) {}

  // After the flow has advanced by the observation (empty: no new picture).
  void Advance(const PersonFlow& flow, const std::optional<Observation>& observation);
  const SolvedBody& Body(const PersonFlow& flow) const { return tracked_ ? *tracked_ : flow.Body(); }
  const BodyTracker& Tracker() const { return tracker_; }

 private:
  BodyTracker tracker_;
  std::uint32_t user_ = 0;
  std::optional<SolvedBody> tracked_;  // the calibrated user's newest skeleton
};

}  // namespace camera
