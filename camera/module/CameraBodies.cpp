/*
 * Each frame, Pose takes the newest observation from the capture worker, advances the person's
 * flow and then the calibrated body with it, and fills in at most one user. Events the flow raises
 * meanwhile are stored as closures and reach the handlers only when DeliverEvents is called.
 * Observing runs as the worker's callback, so Pose itself does not call the observer.
 */
#include "camera/module/CameraBodies.h"

#include <functional>

namespace camera {

// Events recorded while a frame is taken, replayed to the user generator's handlers.
class CameraBodies::QueuedEvents : public FlowEvents {
 public:
  void OnNewUser(std::uint32_t user) override {
    Add([user](FlowEvents& e) { e.OnNewUser(user); });
  }
  void OnUserExit(std::uint32_t user) override {
    Add([user](FlowEvents& e) { e.OnUserExit(user); });
  }
  void OnLostUser(std::uint32_t user) override {
    Add([user](FlowEvents& e) { e.OnLostUser(user); });
  }
  // The closure holds its own copy of the pose name, since the caller's string may be gone by the
  // time it is replayed.
  void OnPoseDetected(const std::string& pose, std::uint32_t user) override {
    Add([pose, user](FlowEvents& e) { e.OnPoseDetected(pose, user); });
  }
  void OnOutOfPose(const std::string& pose, std::uint32_t user) override {
    Add([pose, user](FlowEvents& e) { e.OnOutOfPose(pose, user); });
  }
  void OnCalibrationStart(std::uint32_t user) override {
    Add([user](FlowEvents& e) { e.OnCalibrationStart(user); });
  }
  void OnCalibrationEnd(std::uint32_t user, CalibrationResult result) override {
    Add([user, result](FlowEvents& e) { e.OnCalibrationEnd(user, result); });
  }

  // An event raised by a handler during the replay lands in pending_ and waits for the next call:
  // with two due and a third raised by the first, this call delivers two.
  void Deliver(FlowEvents& events) {
    // Handlers may call back into the flow, and the next frame may queue more: take them first.
    std::vector<std::function<void(FlowEvents&)>> due;
    due.swap(pending_);
    for (const auto& event : due) event(events);
  }

 private:
  void Add(std::function<void(FlowEvents&)> event) { pending_.push_back(std::move(event)); }
  std::vector<std::function<void(FlowEvents&)>> pending_;
};

CameraBodies::CameraBodies(const CameraSettings& settings, std::unique_ptr<PoseObserver> observer,
                           std::unique_ptr<PictureSource> source)
    : settings_(settings), observer_(std::move(observer)), flow_(settings_),
      queued_(std::make_unique<QueuedEvents>()) {
  // Made last, because the callback uses observer_, which must already be set.
  worker_ = std::make_unique<CaptureWorker>(std::move(source), settings_.pacing,
                                            [this](const cv::Mat& picture, double seconds) {
                                              return observer_->Observe(picture, seconds);
                                            });
}

// Defined here, where QueuedEvents is complete, as unique_ptr needs to delete it.
CameraBodies::~CameraBodies() = default;

std::unique_ptr<CameraBodies> CameraBodies::Create(const CameraSettings& settings, std::string& error) {
  std::unique_ptr<PoseObserver> observer = PoseObserver::Create(settings, settings.weightsFolder, error);
  if (!observer) return nullptr;
  std::unique_ptr<PictureSource> source = OpenPictureSource(settings, error);
  if (!source) return nullptr;
  return std::unique_ptr<CameraBodies>(new CameraBodies(settings, std::move(observer), std::move(source)));
}

void CameraBodies::Pose(const nimodule::SceneClock&, nimodule::FrameBodies& bodies) {
  // Never waits: in real time the newest outcome or none, in free run the next picture.
  const std::optional<Observation> observation = worker_->Take(std::chrono::milliseconds(0));
  flow_.Advance(observation, worker_->Now(), *queued_);
  // Must follow the flow's advance, so that it sees the state this observation led to.
  calibrated_.Advance(flow_, observation);
  bodies.count = 0;
  if (flow_.User() == 0) return;
  nimodule::SourceUser& user = bodies.users[0];
  const SolvedBody& seen = calibrated_.Body(flow_);
  user.id = flow_.User();
  // A torso confidence of 0.4 gives inView false, yet the user is still reported with count 1.
  user.inView = seen.positionConfidence[body::IndexOf(body::Joint::Torso)] >= kSeenVisibility;
  user.body = seen.pose;
  // Comes after the pose is copied, which would otherwise overwrite these confidences.
  for (int j = 0; j < body::kJointCount; ++j) {
    user.body.joints[j].positionConfidence = seen.positionConfidence[j];
    user.body.joints[j].orientationConfidence = seen.orientationConfidence[j];
  }
  bodies.count = 1;
}

void CameraBodies::DeliverEvents(FlowEvents& events) { queued_->Deliver(events); }

}  // namespace camera
