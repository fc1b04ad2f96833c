#pragma once
// Turns the sensor's frames, as they come, into frames at a steady rate: one every 1 / rate
// seconds from the first sample, each the sample nearest to its time. Holds one sample back.
#include <optional>
#include <vector>

#include "record/BodySample.h"

namespace record {

class FrameResampler {
 public:
  explicit FrameResampler(double rate) : rate_(rate) {}

  // Takes the next sample (later than the one before) and appends the frames it settles.
  void Add(const BodySample& sample, std::vector<BodySample>& frames);

  // The time the next frame stands for, from the first sample.
  double NextFrameSeconds(std::size_t framesSoFar) const {
    return static_cast<double>(framesSoFar) / rate_;
  }

 private:
  double rate_;
  std::optional<BodySample> previous_;
  double start_ = 0.0;
};

}  // namespace record
