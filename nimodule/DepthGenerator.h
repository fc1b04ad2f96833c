#pragma once
// A module's depth generator: 640x480 at 30 frames per second unless a client picks another
// supported mode, with the Mirror capability. It shares its sensor with the user generator built
// on it, and hands it over through a private general property named by the module.
#include <XnModuleCppInterface.h>

#include <memory>
#include <string>
#include <vector>

#include "nimodule/CallbackList.h"
#include "nimodule/GeneratorCore.h"
#include "nimodule/Sensor.h"

namespace nimodule {

// An integer property: 1 while the next frame's picture is drawn ahead on a worker thread (the
// default, for sources that can pose any moment), 0 to draw each on the caller's thread. The
// pictures are the same either way.
inline constexpr const char* kDrawAheadPropertyName = "Sorvelin.DrawAhead";

class DepthGenerator : public virtual xn::ModuleDepthGenerator,
                       public virtual xn::ModuleMirrorInterface,
                       public GeneratorCore {
 public:
  // The property's value is the address of a std::shared_ptr<Sensor>.
  DepthGenerator(std::shared_ptr<Sensor> scene, std::string sensorProperty);

  // Production node
  XnBool IsCapabilitySupported(const XnChar* capability) override;
  XnStatus GetGeneralProperty(const XnChar* name, XnUInt32 bufferSize,
                              void* buffer) const override;
  XnStatus SetIntProperty(const XnChar* name, XnUInt64 value) override;
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override;

  // Generator: the rest comes from GeneratorCore.
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;
  xn::ModuleMirrorInterface* GetMirrorInterface() override { return this; }

  // Map generator
  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& handle) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle handle) override;

  // Depth generator
  XnDepthPixel* GetDepthMap() override { return depth_.data(); }
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fieldOfView) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                       XnCallbackHandle& handle) override;
  void UnregisterFromFieldOfViewChange(XnCallbackHandle handle) override;

  // Mirror
  XnStatus SetMirror(XnBool mirror) override;
  XnBool IsMirrored() override { return Scene().IsMirrored(); }
  XnStatus RegisterToMirrorChange(XnModuleStateChangedHandler handler, void* cookie,
                                  XnCallbackHandle& handle) override;
  void UnregisterFromMirrorChange(XnCallbackHandle handle) override;

 private:
  std::string sensorProperty_;
  std::vector<XnDepthPixel> depth_;  // the frame this generator shows
  CallbackList<XnModuleStateChangedHandler> modeChange_;
  CallbackList<XnModuleStateChangedHandler> fieldOfViewChange_;
  CallbackList<XnModuleStateChangedHandler> mirrorChange_;
};

}  // namespace nimodule
