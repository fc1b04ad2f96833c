#pragma once
// What the pose network would report for a known body: the replay module's skeleton of a motion
// clip, seen through a pinhole camera at the sensor, as landmarks. Tests and benchmarks solve
// these and compare with the body they came from.
#include <memory>
#include <string>
#include <vector>

#include "camera/Landmarks.h"
#include "camera/Pinhole.h"
#include "replay/BodyMapping.h"
#include "replay/Bvh.h"
#include "replay/BvhClip.h"

namespace camera {

// Landmarks of a body in the sensor's frame (mirroring off), every one seen. worldScale stands
// for a network that misjudges the person's size. Not found when a point is behind the camera.
LandmarkFrame LandmarksOfBody(const nimodule::BodyPose& body, const Pinhole& camera,
                              double worldScale = 1.0);

// The replay module's bodies of a BVH file, placed as the module places them by default.
class ClipBodies {
 public:
  bool Load(const std::string& bvhFile, std::string& error, double distanceMm = 3000.0);
  bool LoadText(const std::string& bvhText, std::string& error, double distanceMm = 3000.0);
  double Duration() const { return clip_->Duration(); }
  nimodule::BodyPose At(double seconds);

 private:
  bool Init(replay::BvhMotion motion, std::string& error, double distanceMm);

  std::unique_ptr<replay::BvhClip> clip_;
  replay::BodyMapper mapper_;
  replay::SkeletonPose pose_;
};

// Whether a camera of that picture size sees every landmark, in front of it and inside the picture.
bool InView(const LandmarkFrame& frame, int width, int height);

// The 640x480 camera of the replay depth sensor: 525 pixels of focal length.
inline Pinhole ReplaySensorCamera() { return {525.0, 320.0, 240.0}; }

}  // namespace camera
