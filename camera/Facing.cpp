/*
 * Measures how wide the shoulders and hips look against their calibrated widths, signed by which
 * side is labelled left, and follows the body's facing from that over time. WidthOf supplies the
 * widths; Facing::Correct feeds them to its timers, then exchanges the sides of a half that
 * contradicts the kept facing. Pictures must come in time order, since the timers subtract their
 * seconds.
 */
#include "camera/Facing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace camera {
namespace {

// The network's odd numbers are the person's left, each followed by its right, from the eyes on.
constexpr int kFirstPaired = 1;
constexpr int kFirstLower = kLeftHip;

// Takes the pairs whose left index lies in [from, to). Image and world move together so that both
// keep the same label; the nose, index 0, has no partner and stays.
void SwapPairs(LandmarkFrame& frame, int from, int to) {
  for (int left = from; left < to; ++left) {
    // From the ears on, each left point is followed by its right; the eyes come in threes
    // (1-3 left, 4-6 right).
    if (left < kLeftEar || (left - kLeftEar) % 2 != 0) continue;
    std::swap(frame.image[left], frame.image[left + 1]);
    std::swap(frame.world[left], frame.world[left + 1]);
  }
  if (from == kFirstPaired) {
    for (int eye = 1; eye <= 3; ++eye) {
      std::swap(frame.image[eye], frame.image[eye + 3]);
      std::swap(frame.world[eye], frame.world[eye + 3]);
    }
  }
}

bool Seen(const LandmarkFrame& frame, int landmark) { return frame.image[landmark].visibility >= 0.5; }

// With a focal length of 600 pixels, 120 pixels at 2000 mm span 400 mm: against a calibrated 400
// mm that gives 1.0, or -1.0 with the labels exchanged.
double Across(const LandmarkFrame& frame, int left, int right, double focalPixels, double depthMm, double widthMm) {
  const double pixels = frame.image[left].pixel.x() - frame.image[right].pixel.x();
  return widthMm > 0.0 ? pixels * depthMm / focalPixels / widthMm : 0.0;
}

}  // namespace

TorsoWidth WidthOf(const LandmarkFrame& frame, double focalPixels, double depthMm, double shoulderWidthMm,
                   double hipWidthMm) {
  TorsoWidth width;
  width.shouldersSeen = Seen(frame, kLeftShoulder) && Seen(frame, kRightShoulder) && shoulderWidthMm > 0.0;
  width.hipsSeen = Seen(frame, kLeftHip) && Seen(frame, kRightHip) && hipWidthMm > 0.0;
  if (width.shouldersSeen) {
    width.shoulders = Across(frame, kLeftShoulder, kRightShoulder, focalPixels, depthMm, shoulderWidthMm);
  }
  if (width.hipsSeen) width.hips = Across(frame, kLeftHip, kRightHip, focalPixels, depthMm, hipWidthMm);
  return width;
}

void SwapUpperSides(LandmarkFrame& frame) { SwapPairs(frame, kFirstPaired, kFirstLower); }
void SwapLowerSides(LandmarkFrame& frame) { SwapPairs(frame, kFirstLower, kLandmarkCount); }

void Facing::Correct(const TorsoWidth& width, double seconds, LandmarkFrame& frame) {
  if (!width.shouldersSeen && !width.hipsSeen) return;
  const double narrowest = std::min(width.shouldersSeen ? std::abs(width.shoulders) : 1e9,
                                    width.hipsSeen ? std::abs(width.hips) : 1e9);
  const double widest = std::max(width.shouldersSeen ? std::abs(width.shoulders) : 0.0,
                                 width.hipsSeen ? std::abs(width.hips) : 0.0);
  if (widest < kSideOnWidth) {
    if (!narrow_) narrowSince_ = seconds;
    narrow_ = true;
    if (seconds - narrowSince_ >= kSideOnSeconds) sideOn_ = passedSideOn_ = true;
  } else {
    narrow_ = false;
  }
  if (sideOn_) {
    // Entering needs the widest part below 0.35, leaving needs the narrowest above 0.5, so a width
    // wavering around 0.4 does not flip the state.
    if (narrowest <= kFrontWidth) return;  // side-on: the labels stand as the network gives them
    sideOn_ = false;
  }
  // The labels of the broader part say which way the body faces.
  const bool shouldersBroader =
      width.shouldersSeen && (!width.hipsSeen || std::abs(width.shoulders) >= std::abs(width.hips));
  const bool labelsToward = (shouldersBroader ? width.shoulders : width.hips) > 0.0;
  if (labelsToward == toward_) {
    disagreeing_ = false;
  } else if (passedSideOn_) {
    // The wait starts at the first disagreeing picture; an agreeing one that gets this far cancels
    // it.
    if (!disagreeing_) disagreeSince_ = seconds;
    disagreeing_ = true;
    if (seconds - disagreeSince_ >= kTurnSeconds) {
      toward_ = labelsToward;
      passedSideOn_ = disagreeing_ = false;
    }
  }
  // Each half is judged by its own sign: facing the camera, shoulders at -0.8 are swapped while
  // hips at 0.7 stay.
  if (width.shouldersSeen && (width.shoulders > 0.0) != toward_) SwapUpperSides(frame);
  if (width.hipsSeen && (width.hips > 0.0) != toward_) SwapLowerSides(frame);
}

}  // namespace camera
