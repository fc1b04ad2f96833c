/*
 * Smooths one number over time with two low-pass steps: the speed is smoothed first, and its size
 * then sets how closely the value follows its input.
 */
#include "pose/OneEuroFilter.h"

#include <cmath>
#include <numbers>

namespace pose {

namespace {

// The weight of a new sample, between 0 and 1: cutoff 1 and a step of 1/30 second give about 0.17.
float Smoothing(float cutoff, float step) {
  const float tau = 1.0f / (2.0f * std::numbers::pi_v<float> * cutoff);
  return 1.0f / (1.0f + tau / step);
}

}  // namespace

OneEuroFilter::OneEuroFilter(float minCutoff, float beta, float derivativeCutoff)
    : minCutoff_(minCutoff), beta_(beta), derivativeCutoff_(derivativeCutoff) {}

float OneEuroFilter::Filter(float value, double seconds, float speedScale) {
  // Written as a negation so that a NaN time also restarts the filter.
  if (!started_ || !(seconds > lastSeconds_)) {
    started_ = true;
    lastSeconds_ = seconds;
    value_ = value;
    derivative_ = 0.0f;
    return value;
  }
  const auto step = static_cast<float>(seconds - lastSeconds_);
  lastSeconds_ = seconds;
  // Measured from the last filtered value, not the last raw one.
  const float rawDerivative = (value - value_) * speedScale / step;
  derivative_ += Smoothing(derivativeCutoff_, step) * (rawDerivative - derivative_);
  const float cutoff = minCutoff_ + beta_ * std::fabs(derivative_);
  value_ += Smoothing(cutoff, step) * (value - value_);
  return value_;
}

void OneEuroFilter::Reset() { started_ = false; }

}  // namespace pose
