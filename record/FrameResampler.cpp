#include "record/FrameResampler.h"

#include <cmath>

namespace record {

void FrameResampler::Add(const BodySample& sample, std::vector<BodySample>& frames) {
  if (!previous_) start_ = sample.seconds;
  while (true) {
    const double due = start_ + NextFrameSeconds(frames.size());
    // A frame is settled once a sample at or past its time has come: the nearer of the two.
    if (sample.seconds + 1e-9 < due) break;
    const bool previousNearer =
        previous_ && std::fabs(previous_->seconds - due) < std::fabs(sample.seconds - due);
    frames.push_back(previousNearer ? *previous_ : sample);
  }
  previous_ = sample;
}

}  // namespace record
