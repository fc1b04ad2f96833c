/*
 * Opens an OpenNI context with a depth and a user generator, steps it frame by frame and reads one
 * user's skeleton out of the current frame. Open creates the nodes, Start sets them generating,
 * and NextFrame then brings in the data that Joints reads. The destructor also copes with an Open
 * that stopped half way, as it skips the handles still null.
 */
#include "record/SensorConnection.h"

namespace record {
namespace {

std::string StatusText(XnStatus status) {
  return std::string(xnGetStatusString(status)) + " (" + std::to_string(status) + ")";
}

bool Succeeded(XnStatus status, const std::string& step, std::string& error) {
  if (status == XN_STATUS_OK) return true;
  error = step + ": " + StatusText(status);
  return false;
}

}  // namespace

SensorConnection::~SensorConnection() {
  if (context_ == nullptr) return;
  xnStopGeneratingAll(context_);
  if (users_ != nullptr) xnProductionNodeRelease(users_);
  if (depth_ != nullptr) xnProductionNodeRelease(depth_);
  xnContextRelease(context_);
}

bool SensorConnection::Open(std::string& error) {
  if (!Succeeded(xnInit(&context_), "OpenNI did not start", error)) {
    // Cleared so that the destructor finds nothing to release.
    context_ = nullptr;
    return false;
  }
  // What the sensor saw, not its mirror image; a generator that mirrors anyway is undone below.
  xnSetGlobalMirror(context_, FALSE);
  if (!Succeeded(xnCreateDepthGenerator(context_, &depth_, nullptr, nullptr), "no depth generator",
                 error) ||
      !Succeeded(xnCreateUserGenerator(context_, &users_, nullptr, nullptr), "no user generator",
                 error)) {
    return false;
  }
  if (!xnIsCapabilitySupported(users_, XN_CAPABILITY_SKELETON)) {
    error = "the user generator has no " XN_CAPABILITY_SKELETON " capability";
    return false;
  }
  // Asked after the mirror setting above, so it tells what the generator really does; Joints goes
  // by this flag.
  mirrored_ = xnIsCapabilitySupported(depth_, XN_CAPABILITY_MIRROR) && xnIsMirrored(depth_);
  return Succeeded(xnSetSkeletonProfile(users_, XN_SKEL_PROFILE_ALL), "no full skeleton", error);
}

bool SensorConnection::Start(std::string& error) {
  return Succeeded(xnStartGeneratingAll(context_), "the sensor did not start", error);
}

bool SensorConnection::NextFrame() { return xnWaitAndUpdateAll(context_) == XN_STATUS_OK; }

double SensorConnection::FramesPerSecond() const {
  XnMapOutputMode mode{};
  if (xnGetMapOutputMode(depth_, &mode) != XN_STATUS_OK || mode.nFPS == 0) return 30.0;
  return mode.nFPS;
}

std::optional<BodySample> SensorConnection::Joints(XnUserID user) const {
  BodySample body;
  // OpenNI's timestamps are in microseconds: 2500000 becomes 2.5 s.
  body.seconds = static_cast<double>(xnGetTimestamp(depth_)) / 1e6;
  for (body::Joint joint : body::kAllJoints) {
    XnSkeletonJointTransformation read{};
    const XnStatus status = xnGetSkeletonJoint(
        users_, user, static_cast<XnSkeletonJoint>(body::OpenNiJoint(joint)), &read);
    // One unreadable joint drops the whole body; a joint read with low confidence stays in, with
    // its confidence beside it.
    if (status != XN_STATUS_OK) return std::nullopt;
    JointSample& sample = body[joint];
    sample.position = {read.position.position.X, read.position.position.Y,
                       read.position.position.Z};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // The nine elements are stored row by row: row 1, column 2 is element 5.
        sample.orientation(row, column) = read.orientation.orientation.elements[row * 3 + column];
      }
    }
    sample.positionConfidence = read.position.fConfidence;
    sample.orientationConfidence = read.orientation.fConfidence;
  }
  return mirrored_ ? Unmirrored(body) : body;
}

}  // namespace record
