#pragma once
// The camera module's body source: pictures captured and processed off the caller's thread, the
// person's flow moved by what they show, and the tracked body handed to the shell each frame.
// Events the flow raises while the sensor takes a frame wait here for the user generator, which
// passes them on in its flow's Advance.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "camera/CalibratedUser.h"
#include "camera/CaptureWorker.h"
#include "camera/PersonFlow.h"
#include "camera/PoseObserver.h"
#include "camera/Settings.h"
#include "nimodule/BodySource.h"

namespace camera {

class CameraBodies : public nimodule::BodySource {
 public:
  // Opens the picture source and loads the networks; nullptr with a message naming the device,
  // file or weights otherwise.
  static std::unique_ptr<CameraBodies> Create(const CameraSettings& settings, std::string& error);
  ~CameraBodies() override;
  CameraBodies(const CameraBodies&) = delete;
  CameraBodies& operator=(const CameraBodies&) = delete;

  void Pose(const nimodule::SceneClock& now, nimodule::FrameBodies& bodies) override;

  const CameraSettings& Settings() const { return settings_; }
  PersonFlow& Flow() { return flow_; }
  // Raises, in order, the events of the frames taken since the last call.
  void DeliverEvents(FlowEvents& events);

  // The newest picture taken, and a number that grows with each new one.
  const cv::Mat& Picture() const { return worker_->Picture(); }
  std::uint64_t PictureNumber() const { return worker_->PictureNumber(); }

 private:
  class QueuedEvents;
  CameraBodies(const CameraSettings& settings, std::unique_ptr<PoseObserver> observer,
               std::unique_ptr<PictureSource> source);

  const CameraSettings settings_;
  std::unique_ptr<PoseObserver> observer_;
  PersonFlow flow_;
  std::unique_ptr<QueuedEvents> queued_;
  CalibratedUser calibrated_;
  std::unique_ptr<CaptureWorker> worker_;  // last: its thread stops before the rest goes
};

}  // namespace camera
