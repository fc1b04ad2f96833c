/*
 * Keeps one RGB buffer in step with the newest camera frame and the chosen output mode.
 * Construction, a new frame and a mode change all go through Draw, which rebuilds the whole
 * buffer, so its size fits the mode. A mode is accepted only if it is in a fixed table, and
 * listeners hear of it once the new picture is ready.
 */
#include "camera/module/ImageGenerator.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace camera {
namespace {

const XnMapOutputMode kSupportedModes[] = {{640, 480, 30}, {320, 240, 30}};

}  // namespace

// Drawing here gives the buffer its full size before the first update.
ImageGenerator::ImageGenerator(std::shared_ptr<nimodule::Sensor> sensor, CameraBodies& bodies)
    : GeneratorCore(std::move(sensor), "image"), bodies_(bodies) {
  Draw();
}

XnStatus ImageGenerator::UpdateData() {
  if (TakeNewestFrame()) Draw();
  return XN_STATUS_OK;
}

// The picture in the output mode's size as RGB, black before the first one; mirrored with the
// sensor, as the depth picture is.
void ImageGenerator::Draw() {
  const int width = static_cast<int>(mode_.nXRes), height = static_cast<int>(mode_.nYRes);
  // Three bytes a pixel: 640x480 gives 921600. The zeros are what callers see when the early
  // return below is taken.
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  const cv::Mat& picture = bodies_.Picture();
  if (picture.empty()) return;
  // A view onto pixels_, not a copy. Its size and type already match the conversion's result, so
  // cvtColor writes straight into the buffer.
  cv::Mat out(height, width, CV_8UC3, pixels_.data());
  cv::Mat scaled;
  cv::resize(picture, scaled, out.size(), 0, 0, cv::INTER_AREA);
  if (Scene().IsMirrored()) cv::flip(scaled, scaled, 1);
  cv::cvtColor(scaled, out, cv::COLOR_BGR2RGB);
}

XnUInt32 ImageGenerator::GetSupportedMapOutputModesCount() {
  return static_cast<XnUInt32>(std::size(kSupportedModes));
}

XnStatus ImageGenerator::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  // On entry count is the room in modes, on success the number written: 5 becomes 2, while 1 is
  // refused and left as it is.
  if (count < GetSupportedMapOutputModesCount()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  count = GetSupportedMapOutputModesCount();
  for (XnUInt32 i = 0; i < count; ++i) modes[i] = kSupportedModes[i];
  return XN_STATUS_OK;
}

XnStatus ImageGenerator::SetMapOutputMode(const XnMapOutputMode& mode) {
  Scene().Log("SetMapOutputMode image " + std::to_string(mode.nXRes) + " " + std::to_string(mode.nYRes) + " " +
              std::to_string(mode.nFPS));
  for (const XnMapOutputMode& supported : kSupportedModes) {
    // The rate must match too: 640x480 at 15 is refused and the old mode stays.
    if (supported.nXRes == mode.nXRes && supported.nYRes == mode.nYRes && supported.nFPS == mode.nFPS) {
      mode_ = mode;
      // Draw reads mode_, and a handler may read the buffer, so the order is mode, picture, event.
      Draw();
      modeChange_.Raise();
      return XN_STATUS_OK;
    }
  }
  return XN_STATUS_BAD_PARAM;
}

XnStatus ImageGenerator::GetMapOutputMode(XnMapOutputMode& mode) {
  mode = mode_;
  return XN_STATUS_OK;
}

XnStatus ImageGenerator::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                                       XnCallbackHandle& handle) {
  handle = modeChange_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ImageGenerator::UnregisterFromMapOutputModeChange(XnCallbackHandle handle) { modeChange_.Remove(handle); }

XnStatus ImageGenerator::SetPixelFormat(XnPixelFormat format) {
  if (format != XN_PIXEL_FORMAT_RGB24) return XN_STATUS_BAD_PARAM;
  return XN_STATUS_OK;
}

XnStatus ImageGenerator::RegisterToPixelFormatChange(XnModuleStateChangedHandler handler, void* cookie,
                                                     XnCallbackHandle& handle) {
  handle = formatChange_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void ImageGenerator::UnregisterFromPixelFormatChange(XnCallbackHandle handle) { formatChange_.Remove(handle); }

}  // namespace camera
