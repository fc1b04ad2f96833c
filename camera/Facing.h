#pragma once
// Which way the user faces, kept from the calibration: a user who calibrated facing the camera
// has the left side on the picture's right (unmirrored) until the picture shows the body turned
// past side-on, whatever the network's left and right labels say; labels that disagree are
// swapped. Side-on is seen as the shoulders and hips narrowing in the picture against their
// width at calibration. The facing changes only once the body has been side-on for a while and,
// wide again, the labels have said the other way for a while: a picture or two of the network's
// guesswork changes nothing.
#include "camera/Landmarks.h"

namespace camera {

// How wide the shoulders and hips look against their calibrated width: about the cosine of the
// turn away from the camera, positive while the labelled left is on the picture's right.
struct TorsoWidth {
  bool shouldersSeen = false;
  double shoulders = 0.0;
  bool hipsSeen = false;
  double hips = 0.0;
};

// The width of the torso in a picture: the pixels' spread across, in millimetres at the depth
// (the fitted placement's), over the calibrated widths.
TorsoWidth WidthOf(const LandmarkFrame& frame, double focalPixels, double depthMm, double shoulderWidthMm,
                   double hipWidthMm);

// Exchanges every left landmark with its right one, image and world, in the upper body (ears to
// hands) or the lower (hips to feet).
void SwapUpperSides(LandmarkFrame& frame);
void SwapLowerSides(LandmarkFrame& frame);

class Facing {
 public:
  // The facing at calibration: toward the camera.
  void Calibrated() { *this = Facing(); }

  // Follows the facing through the widths of the picture taken at seconds and swaps its labels
  // where they disagree.
  void Correct(const TorsoWidth& width, double seconds, LandmarkFrame& frame);

  bool TowardCamera() const { return toward_; }
  bool SideOn() const { return sideOn_; }

  // Narrower than kSideOnWidth is side-on, wider than kFrontWidth is facing a way again.
  static constexpr double kSideOnWidth = 0.35;
  static constexpr double kFrontWidth = 0.5;
  // How long the body stays side-on, and then how long the labels say the other way, to turn.
  static constexpr double kSideOnSeconds = 0.1;
  static constexpr double kTurnSeconds = 0.3;

 private:
  bool toward_ = true;
  bool sideOn_ = false;
  bool passedSideOn_ = false;   // side-on long enough since the facing last changed
  bool narrow_ = false;
  double narrowSince_ = 0.0;
  bool disagreeing_ = false;    // the labels have said the other way since disagreeSince_
  double disagreeSince_ = 0.0;
};

}  // namespace camera
