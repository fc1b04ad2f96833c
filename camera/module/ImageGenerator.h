/*
 * Serves pictures from one owned buffer: the pointer and the byte count come from the same vector,
 * so they agree. The size follows the selected mode, while the pixel format is fixed and its
 * getter answers with a constant.
 */
#pragma once
// The camera's picture as an OpenNI image generator: RGB24 at 640x480 and 30 frames a second
// (or 320x240), the picture of the frame the module's sensor shows, scaled to the mode and
// mirrored with the sensor.
#include <XnModuleCppInterface.h>

#include <memory>
#include <vector>

#include "camera/module/CameraBodies.h"
#include "nimodule/CallbackList.h"
#include "nimodule/GeneratorCore.h"

namespace camera {

class ImageGenerator : public virtual xn::ModuleImageGenerator, public nimodule::GeneratorCore {
 public:
  ImageGenerator(std::shared_ptr<nimodule::Sensor> sensor, CameraBodies& bodies);

  XnBool IsCapabilitySupported(const XnChar*) override { return FALSE; }
  XnStatus UpdateData() override;
  // Bytes, not pixels: 230400 for 320x240.
  XnUInt32 GetDataSize() override { return static_cast<XnUInt32>(pixels_.size()); }

  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& handle) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle handle) override;

  // Points into pixels_ without a copy: the next redraw overwrites what the caller sees, and the
  // memory goes with this object.
  XnUInt8* GetImageMap() override { return pixels_.data(); }
  XnBool IsPixelFormatSupported(XnPixelFormat format) override { return format == XN_PIXEL_FORMAT_RGB24; }
  XnStatus SetPixelFormat(XnPixelFormat format) override;
  XnPixelFormat GetPixelFormat() override { return XN_PIXEL_FORMAT_RGB24; }
  XnStatus RegisterToPixelFormatChange(XnModuleStateChangedHandler handler, void* cookie,
                                       XnCallbackHandle& handle) override;
  void UnregisterFromPixelFormatChange(XnCallbackHandle handle) override;

 private:
  void Draw();

  // Not owned: it must outlive this generator.
  CameraBodies& bodies_;
  // Starts as the first supported mode; later values have matched an entry of the table.
  XnMapOutputMode mode_{640, 480, 30};
  // Rows follow each other without padding, three bytes a pixel in the order red, green, blue.
  std::vector<XnUInt8> pixels_;
  nimodule::CallbackList<XnModuleStateChangedHandler> modeChange_;
  nimodule::CallbackList<XnModuleStateChangedHandler> formatChange_;
};

}  // namespace camera
