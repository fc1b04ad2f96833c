/*
 * Ties a node's running state and shown frame to the shared sensor. Starting and stopping are
 * passed to the sensor once per change, and the sensor's announcements come back through
 * OnNewFrame. A client asks IsNewDataAvailable, which changes nothing here; TakeNewestFrame then
 * moves the node to the new frame.
 */
#include "nimodule/GeneratorCore.h"

#include <utility>

namespace nimodule {

GeneratorCore::GeneratorCore(std::shared_ptr<Sensor> scene, std::string kind)
    : scene_(std::move(scene)), kind_(std::move(kind)) {
  scene_->AddListener(this);
}

GeneratorCore::~GeneratorCore() {
  scene_->Log("Destroy " + kind_);
  scene_->RemoveListener(this);
  // A node destroyed while running still matches its StartGenerator call with a StopGenerator.
  if (generating_) scene_->StopGenerator();
}

XnStatus GeneratorCore::StartGenerating() {
  if (generating_) return XN_STATUS_OK;
  // Set before the event is raised, so a handler that asks IsGenerating gets the new answer.
  generating_ = true;
  scene_->Log("StartGenerating " + kind_);
  scene_->StartGenerator();
  generationRunning_.Raise();
  return XN_STATUS_OK;
}

void GeneratorCore::StopGenerating() {
  if (!generating_) return;
  generating_ = false;
  scene_->Log("StopGenerating " + kind_);
  scene_->StopGenerator();
  generationRunning_.Raise();
}

XnStatus GeneratorCore::RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler,
                                                          void* cookie, XnCallbackHandle& handle) {
  handle = generationRunning_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void GeneratorCore::UnregisterFromGenerationRunningChange(XnCallbackHandle handle) {
  generationRunning_.Remove(handle);
}

XnStatus GeneratorCore::RegisterToNewDataAvailable(XnModuleStateChangedHandler handler,
                                                   void* cookie, XnCallbackHandle& handle) {
  handle = newData_.Add(handler, cookie);
  return XN_STATUS_OK;
}

void GeneratorCore::UnregisterFromNewDataAvailable(XnCallbackHandle handle) {
  newData_.Remove(handle);
}

XnBool GeneratorCore::IsNewDataAvailable(XnUInt64& timestamp) {
  if (!generating_ || !scene_->HasNewFrame(shownFrame_)) return false;
  timestamp = scene_->TimestampMicroseconds();
  return true;
}

bool GeneratorCore::TakeNewestFrame() {
  if (!generating_) return false;
  const std::uint64_t frame = scene_->Update(shownFrame_);
  // The same number means nothing newer came, so the frame and its timestamp stay as they were.
  if (frame == shownFrame_) return false;
  shownFrame_ = frame;
  timestamp_ = scene_->TimestampMicroseconds();
  return true;
}

}  // namespace nimodule
