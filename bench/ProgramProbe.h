#pragma once
// Watches the real program run, from outside its code: the executable that links
// ProgramProbe.cpp stands in for SDL_GL_SwapWindow (a present) and xnWaitAndUpdateAll (the
// frame's wait for the sensor), notes the time of each and passes the call on to the library.
// Nothing of the program changes; without a probe started the stand-ins only pass calls on.
#include <cstdint>
#include <vector>

namespace bench {

// Nanoseconds of the monotonic clock, the one both the probe and a launching process read.
std::int64_t MonotonicNanoseconds();

// On the first present: writes the nanoseconds since launchNanoseconds to the descriptor as
// text and ends the process at once with status 0.
void ProbeFirstPresent(std::int64_t launchNanoseconds, int resultDescriptor);

// One presented frame: the sensor frame it showed, when the frame's wait for the sensor returned
// and when it was presented.
struct PresentedFrame {
  std::uint32_t sensorFrame = 0;
  std::int64_t updatedAt = 0;
  std::int64_t presentedAt = 0;
  // With alternation: whether the sensor drew this frame's depth picture ahead (1) or not (0);
  // -1 without alternation and for the first frames after a switch.
  int drewAhead = -1;
  // With poses watched: whether a user was tracked in this frame, and whether the skeleton it
  // showed differs from the one the previous present showed (the dancers moved to a new pose).
  bool tracked = false;
  bool newPose = false;
};

// Records the presents of every frame once warmSeconds have passed since the first present, for
// the next seconds, then asks the program to quit as the end of the session would. arrivals gets
// the time each new sensor frame was announced from the first wait on, in order, and is cut to
// the count announced. presents must have capacity reserved and arrivals a size: both are filled
// inside frames, arrivals on the sensor's own thread.
void ProbePacing(double warmSeconds, double seconds, std::vector<PresentedFrame>& presents,
                 std::vector<std::int64_t>& arrivals);
// The same, but the warm seconds count from the first present that shows a tracked user, and
// each present notes whether its skeleton is a new one. Without a tracked user within
// giveUpSeconds of the first present the program is asked to quit with nothing recorded.
void ProbePoses(double warmSeconds, double seconds, double giveUpSeconds,
                std::vector<PresentedFrame>& presents, std::vector<std::int64_t>& arrivals);
// With poses watched: seconds from the first present to the first that showed a tracked user;
// negative while there was none.
double SecondsUntilTracked();
// With the probe started: switches the replay sensor's drawing ahead off and on every
// blockFrames sensor waits, and marks each present with the way its frame was drawn.
void AlternateDrawingAhead(int blockFrames);

}  // namespace bench
