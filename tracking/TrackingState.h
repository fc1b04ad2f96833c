#pragma once
#include <cstdint>

// What the current frame's tracking found.
enum TrackingState : std::int32_t {
  NoUser = 0,           // nobody listed
  UserFound = 1,        // a user is listed; the skeleton is not tracked
  SkeletonTracked = 2,  // the first listed user's skeleton is tracked and its joints were applied
};
