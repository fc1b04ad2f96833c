#pragma once
// The One Euro filter (Casiez et al. 2012): a low-pass filter whose cutoff rises with speed, so
// a still value stops jittering while a moving one lags little.

namespace pose {

class OneEuroFilter {
 public:
  OneEuroFilter(float minCutoff, float beta, float derivativeCutoff);

  // The filtered value at time seconds. speedScale turns the value's speed into the units that
  // beta applies to (1 / the object's size, so that near and far move alike). The first value,
  // and a value whose time does not come after the previous one, pass through and start the
  // filter afresh.
  float Filter(float value, double seconds, float speedScale = 1.0f);
  void Reset();

 private:
  float minCutoff_, beta_, derivativeCutoff_;
  bool started_ = false;
  double lastSeconds_ = 0.0;
  float value_ = 0.0f;
  float derivative_ = 0.0f;
};

}  // namespace pose
