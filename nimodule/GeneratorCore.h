#pragma once
// What a module's depth and user generators share as OpenNI generators: running or not, the
// frame each shows, and the new-data and generation-running events OpenNI registers for.
#include <XnModuleInterface.h>

#include <memory>
#include <string>

#include "nimodule/CallbackList.h"
#include "nimodule/Sensor.h"

namespace nimodule {

class GeneratorCore : private FrameListener {
 public:
  GeneratorCore(std::shared_ptr<Sensor> scene, std::string kind);
  ~GeneratorCore() override;
  GeneratorCore(const GeneratorCore&) = delete;
  GeneratorCore& operator=(const GeneratorCore&) = delete;

  Sensor& Scene() { return *scene_; }
  const Sensor& Scene() const { return *scene_; }
  const std::shared_ptr<Sensor>& SharedScene() const { return scene_; }

  XnStatus StartGenerating();
  void StopGenerating();
  bool IsGenerating() const { return generating_; }
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& handle);
  void UnregisterFromGenerationRunningChange(XnCallbackHandle handle);
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                      XnCallbackHandle& handle);
  void UnregisterFromNewDataAvailable(XnCallbackHandle handle);

  bool IsNewDataAvailable(XnUInt64& timestamp) const;
  // Takes the newest frame; false when there was none.
  bool UpdateData();
  XnUInt32 FrameId() const { return static_cast<XnUInt32>(shownFrame_); }
  XnUInt64 Timestamp() const { return timestamp_; }

 private:
  void OnNewFrame() override { newData_.Raise(); }

  std::shared_ptr<Sensor> scene_;
  std::string kind_;
  bool generating_ = false;
  std::uint64_t shownFrame_ = 0;
  XnUInt64 timestamp_ = 0;
  CallbackList<XnModuleStateChangedHandler> generationRunning_;
  CallbackList<XnModuleStateChangedHandler> newData_;  // raised on the clock's thread
};

}  // namespace nimodule
