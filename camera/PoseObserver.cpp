/*
 * Joins the pose pipeline to the skeleton solver: a picture becomes landmarks, and these become a
 * body or nothing.
 */
#include "camera/PoseObserver.h"

#include "camera/Pinhole.h"
#include "camera/PoseLandmarks.h"

namespace camera {
namespace {

// Full is also the answer for a value outside the enumeration.
pose::LandmarkModel ModelOf(PoseModel model) {
  switch (model) {
    case PoseModel::Lite: return pose::LandmarkModel::Lite;
    case PoseModel::Heavy: return pose::LandmarkModel::Heavy;
    case PoseModel::Full: break;
  }
  return pose::LandmarkModel::Full;
}

}  // namespace

std::unique_ptr<PoseObserver> PoseObserver::Create(const CameraSettings& settings, const std::string& weightsFolder,
                                                   std::string& error) {
  pose::PipelineSettings pipelineSettings;
  pipelineSettings.model = ModelOf(settings.model);
  std::unique_ptr<pose::PosePipeline> pipeline = pose::PosePipeline::Create(weightsFolder, pipelineSettings, error);
  if (!pipeline) return nullptr;
  pose::PosePipeline::SetThreads(settings.threads);
  return std::unique_ptr<PoseObserver>(new PoseObserver(std::move(pipeline), settings.fieldOfViewDegrees));
}

// Pictures must come in the order they were taken, as the pipeline is given each one's time. The
// pinhole is made anew for each picture, so a change of picture size changes the focal length and
// centre with it.
std::optional<SolvedBody> PoseObserver::Observe(const cv::Mat& picture, double seconds) {
  const LandmarkFrame landmarks = FromPoseFrame(pipeline_->Process(picture, seconds));
  SolvedBody body;
  const Pinhole camera = Pinhole::FromFieldOfView(fieldOfViewDegrees_, picture.cols, picture.rows);
  if (!SolveSkeleton(landmarks, camera, body)) return std::nullopt;
  return body;
}

}  // namespace camera
