#pragma once
// The generator part that every node of a module shares: running or not, the frame it shows,
// and the new-data and generation-running events OpenNI registers for. A node derives from it
// beside its own OpenNI interface; since OpenNI's interfaces derive from xn::ModuleGenerator
// virtually, these overrides are the node's.
#include <XnModuleCppInterface.h>

#include <memory>
#include <string>

#include "nimodule/CallbackList.h"
#include "nimodule/Sensor.h"

namespace nimodule {

class GeneratorCore : public virtual xn::ModuleGenerator, private FrameListener {
 public:
  GeneratorCore(std::shared_ptr<Sensor> scene, std::string kind);
  ~GeneratorCore() override;
  GeneratorCore(const GeneratorCore&) = delete;
  GeneratorCore& operator=(const GeneratorCore&) = delete;

  Sensor& Scene() { return *scene_; }
  const Sensor& Scene() const { return *scene_; }
  const std::shared_ptr<Sensor>& SharedScene() const { return scene_; }

  XnStatus StartGenerating() override;
  XnBool IsGenerating() override { return generating_; }
  void StopGenerating() override;
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& handle) override;
  void UnregisterFromGenerationRunningChange(XnCallbackHandle handle) override;
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                      XnCallbackHandle& handle) override;
  void UnregisterFromNewDataAvailable(XnCallbackHandle handle) override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnUInt64 GetTimestamp() override { return timestamp_; }
  XnUInt32 GetFrameID() override { return static_cast<XnUInt32>(shownFrame_); }

 protected:
  // Takes the newest frame, for the node's UpdateData; false when there was none.
  bool TakeNewestFrame();

 private:
  void OnNewFrame() override { newData_.Raise(); }

  std::shared_ptr<Sensor> scene_;
  std::string kind_;
  bool generating_ = false;
  std::uint64_t shownFrame_ = 0;
  XnUInt64 timestamp_ = 0;
  CallbackList<XnModuleStateChangedHandler> generationRunning_;
  CallbackList<XnModuleStateChangedHandler> newData_;  // raised on the announcing thread
};

}  // namespace nimodule
