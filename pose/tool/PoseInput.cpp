#include "pose/tool/PoseInput.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/SafeFile.h"
#include "pose/PictureDecoding.h"

namespace pose {

namespace {

// The first bytes of an open file; fewer when it is shorter, none and an error when it cannot
// be read.
std::size_t ReadHead(const FileDescriptor& file, unsigned char* head, std::size_t size, std::string& error) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::pread(file.get(), head + filled, size - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      return 0;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace

std::unique_ptr<FrameSource> FrameSource::Open(const std::string& path, std::string& error) {
  // Only a regular file: a FIFO or a device would stall the reader or FFmpeg.
  const OpenedFile opened = OpenRegularFile(path, FileAccess::Read);
  if (!opened.file.IsOpen()) {
    error = "cannot open " + path + ": " + opened.reason;
    return nullptr;
  }
  unsigned char head[kPictureSignatureBytes];
  std::string problem;
  const std::size_t headBytes = ReadHead(opened.file, head, sizeof head, problem);
  if (!problem.empty()) {
    error = "cannot open " + path + ": " + problem;
    return nullptr;
  }
  if (headBytes == 0) {
    error = path + " is empty";
    return nullptr;
  }
  auto source = std::make_unique<FrameSource>();
  source->path_ = path;
  if (LooksLikePicture({head, headBytes})) {
    const FileContents file = ReadOpenedFile(opened.file, kMaxPictureFileBytes);
    if (file.problem != FileProblem::None) {
      error = "cannot open " + path + ": " + file.reason;
      return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
    problem = DecodePicture({bytes, file.bytes.size()}, PictureChannels::AsStored, source->picture_);
    if (!problem.empty()) {
      error = path + " " + problem;
      return nullptr;
    }
    return source;
  }
  // A video goes to FFmpeg by name, which reads it in pieces, whatever its length. Only FFmpeg:
  // the other back ends would take the name for a pipeline or a pattern.
  if (!source->video_.open(path, cv::CAP_FFMPEG) || !source->video_.isOpened()) {
    error = path + " is neither a picture nor a video that OpenCV reads";
    return nullptr;
  }
  const double width = source->video_.get(cv::CAP_PROP_FRAME_WIDTH);
  const double height = source->video_.get(cv::CAP_PROP_FRAME_HEIGHT);
  if (width > 0 && height > 0) {
    problem = PictureSizeProblem(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    if (!problem.empty()) {
      error = path + " " + problem;
      return nullptr;
    }
  }
  source->frameCount_ = static_cast<int>(source->video_.get(cv::CAP_PROP_FRAME_COUNT));
  source->framesPerSecond_ = source->video_.get(cv::CAP_PROP_FPS);
  return source;
}

bool FrameSource::Next(cv::Mat& frame, double& seconds, std::string& error) {
  error.clear();
  if (!video_.isOpened()) {
    if (picture_.empty()) return false;
    frame = picture_;
    picture_.release();
    seconds = 0.0;
    return true;
  }
  if (!video_.read(frame) || frame.empty()) {
    if (framesRead_ == 0) {
      error = path_ + " holds no frame that can be decoded";
    } else if (frameCount_ > 0 && framesRead_ < frameCount_) {
      error = path_ + " ends after " + std::to_string(framesRead_) + " of its " +
              std::to_string(frameCount_) + " frames (cut off?)";
    }
    video_.release();
    return false;
  }
  const double rate = framesPerSecond_ > 0.0 ? framesPerSecond_ : 30.0;
  seconds = framesRead_ / rate;
  ++framesRead_;
  return true;
}

}  // namespace pose
