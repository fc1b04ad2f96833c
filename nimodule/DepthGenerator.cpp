/*
 * Serves a sensor's depth picture to OpenNI from a copy of its own. The constructor, UpdateData
 * and SetMapOutputMode fill depth_ from the shared sensor; between those calls the map and its
 * size stay put, whatever the sensor does meanwhile. Mode and mirroring are kept in the sensor, so
 * a change made here also reaches whatever else holds that sensor. The setters change the sensor
 * first and raise their callback lists last, so handlers run after the change.
 */
#include "nimodule/DepthGenerator.h"

#include <cstring>
#include <string>

#include "nimodule/DepthRenderer.h"

namespace nimodule {
namespace {

const XnMapOutputMode kSupportedModes[] = {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}};

}  // namespace

DepthGenerator::DepthGenerator(std::shared_ptr<Sensor> scene, std::string sensorProperty)
    : GeneratorCore(std::move(scene), "depth"), sensorProperty_(std::move(sensorProperty)) {
  // The scene parameter has been moved into the base by now, so the sensor is reached through
  // Scene(). Filling depth_ here gives clients a map before the first UpdateData.
  depth_ = Scene().Depth();
}

XnBool DepthGenerator::IsCapabilitySupported(const XnChar* capability) {
  return std::strcmp(capability, XN_CAPABILITY_MIRROR) == 0;
}

XnStatus DepthGenerator::GetGeneralProperty(const XnChar* name, XnUInt32 bufferSize,
                                                  void* buffer) const {
  if (sensorProperty_ != name) return XN_STATUS_NO_SUCH_PROPERTY;
  // The buffer receives the address of the shared_ptr, not a shared_ptr, so no ownership passes
  // through it. The address holds only as long as this generator lives; FindSensor copies the
  // pointer behind it at once.
  const std::shared_ptr<Sensor>* sensor = &SharedScene();
  if (bufferSize != sizeof(sensor)) return XN_STATUS_INVALID_BUFFER_SIZE;
  std::memcpy(buffer, &sensor, sizeof(sensor));
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::SetIntProperty(const XnChar* name, XnUInt64 value) {
  if (std::strcmp(name, kDrawAheadPropertyName) != 0) return XN_STATUS_NO_SUCH_PROPERTY;
  if (value > 1) return XN_STATUS_BAD_PARAM;
  Scene().SetDrawAhead(value == 1);
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::GetIntProperty(const XnChar* name, XnUInt64& value) const {
  if (std::strcmp(name, kDrawAheadPropertyName) != 0) return XN_STATUS_NO_SUCH_PROPERTY;
  value = Scene().DrawsAhead() ? 1 : 0;
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::UpdateData() {
  // While stopped, or with no newer frame, depth_ keeps the old picture and the call still
  // succeeds.
  if (TakeNewestFrame()) depth_ = Scene().Depth();
  return XN_STATUS_OK;
}

XnUInt32 DepthGenerator::GetDataSize() {
  // In bytes, not pixels: 640x480 pixels of two bytes each give 614400.
  return static_cast<XnUInt32>(depth_.size() * sizeof(XnDepthPixel));
}

XnUInt32 DepthGenerator::GetSupportedMapOutputModesCount() {
  return static_cast<XnUInt32>(std::size(kSupportedModes));
}

XnStatus DepthGenerator::GetSupportedMapOutputModes(XnMapOutputMode modes[],
                                                          XnUInt32& count) {
  const XnUInt32 supported = GetSupportedMapOutputModesCount();
  // On entry count is the room in modes, on success the number written. Too little room fails
  // before anything is written.
  if (count < supported) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  for (XnUInt32 i = 0; i < supported; ++i) modes[i] = kSupportedModes[i];
  count = supported;
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::SetMapOutputMode(const XnMapOutputMode& mode) {
  Scene().Log("SetMapOutputMode " + std::to_string(mode.nXRes) + " " +
                    std::to_string(mode.nYRes) + " " + std::to_string(mode.nFPS));
  for (const XnMapOutputMode& supported : kSupportedModes) {
    // Size and rate must match one entry together: 640x480 at 60 fails with XN_STATUS_BAD_PARAM
    // and leaves the mode alone.
    if (supported.nXRes != mode.nXRes || supported.nYRes != mode.nYRes ||
        supported.nFPS != mode.nFPS) {
      continue;
    }
    // Compared before SetMode replaces the old size. Going from 320x240 at 30 to 320x240 at 60
    // raises only the mode change; going from 640x480 to 320x240 raises the field of view change
    // too.
    const OutputMode current = Scene().Mode();
    const bool resolutionChanged = current.width != static_cast<int>(mode.nXRes) ||
                                   current.height != static_cast<int>(mode.nYRes);
    Scene().SetMode({static_cast<int>(mode.nXRes), static_cast<int>(mode.nYRes),
                           static_cast<int>(mode.nFPS)});
    // Copied again before the handlers run, so one that asks for the map does not get the picture
    // from before the switch.
    depth_ = Scene().Depth();
    modeChange_.Raise();
    if (resolutionChanged) fieldOfViewChange_.Raise();
    return XN_STATUS_OK;
  }
  return XN_STATUS_BAD_PARAM;
}

XnStatus DepthGenerator::GetMapOutputMode(XnMapOutputMode& mode) {
  const OutputMode& current = Scene().Mode();
  mode.nXRes = static_cast<XnUInt32>(current.width);
  mode.nYRes = static_cast<XnUInt32>(current.height);
  mode.nFPS = static_cast<XnUInt32>(current.framesPerSecond);
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler,
                                                             void* cookie,
                                                             XnCallbackHandle& handle) {
  handle = modeChange_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void DepthGenerator::UnregisterFromMapOutputModeChange(XnCallbackHandle handle) {
  // A handle matches only in the list that gave it out; one from another list removes nothing.
  modeChange_.Remove(handle);
}

XnDepthPixel DepthGenerator::GetDeviceMaxDepth() { return kMaxDepthMm; }

void DepthGenerator::GetFieldOfView(XnFieldOfView& fieldOfView) {
  const OutputMode& current = Scene().Mode();
  FieldOfView(current.width, current.height, fieldOfView.fHFOV, fieldOfView.fVFOV);
}

XnStatus DepthGenerator::RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler,
                                                           void* cookie,
                                                           XnCallbackHandle& handle) {
  handle = fieldOfViewChange_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void DepthGenerator::UnregisterFromFieldOfViewChange(XnCallbackHandle handle) {
  fieldOfViewChange_.Remove(handle);
}

XnStatus DepthGenerator::SetMirror(XnBool mirror) {
  Scene().Log(std::string("SetMirror ") + (mirror ? "1" : "0"));
  // Read before SetMirror, or the old state would be lost. Setting the same value again raises no
  // event.
  const bool changed = Scene().IsMirrored() != static_cast<bool>(mirror);
  Scene().SetMirror(mirror);
  if (changed) mirrorChange_.Raise();
  return XN_STATUS_OK;
}

XnStatus DepthGenerator::RegisterToMirrorChange(XnModuleStateChangedHandler handler,
                                                      void* cookie, XnCallbackHandle& handle) {
  handle = mirrorChange_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void DepthGenerator::UnregisterFromMirrorChange(XnCallbackHandle handle) {
  mirrorChange_.Remove(handle);
}

}  // namespace nimodule
