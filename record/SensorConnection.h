#pragma once
// The recorder's OpenNI session: a context from OpenNI's registry (OPEN_NI_INSTALL_PATH's, else
// the system's), unmirrored, with a depth generator and a user generator that has the skeleton
// capability, the full skeleton profile, all generating. Everything is released when it goes.
#include <XnOpenNI.h>

#include <optional>
#include <string>

#include "record/BodySample.h"

namespace record {

class SensorConnection {
 public:
  SensorConnection() = default;
  ~SensorConnection();
  SensorConnection(const SensorConnection&) = delete;
  SensorConnection& operator=(const SensorConnection&) = delete;

  // False with a message naming the step that failed.
  bool Open(std::string& error);
  // Starts generating, after the flow has registered its handlers.
  bool Start(std::string& error);

  // Waits for the sensor's next frame and updates the generators (their events run here).
  bool NextFrame();

  XnNodeHandle Users() const { return users_; }
  // Frames a second of the depth generator, 30 when it does not say.
  double FramesPerSecond() const;
  // The tracked user's joints in the current frame, unmirrored whatever the depth generator
  // does; nothing when the skeleton cannot be read.
  std::optional<BodySample> Joints(XnUserID user) const;

 private:
  XnContext* context_ = nullptr;
  XnNodeHandle depth_ = nullptr;
  XnNodeHandle users_ = nullptr;
  bool mirrored_ = false;
};

}  // namespace record
