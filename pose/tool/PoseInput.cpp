#include "pose/tool/PoseInput.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "platform/SafeFile.h"

namespace pose {

namespace {

// Far more than any picture; a FIFO or a device would stall the reader, and is refused.
constexpr std::size_t kMaxInputBytes = std::size_t{4} << 30;

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  const FileContents file = ReadRegularFile(path, kMaxInputBytes);
  if (file.problem != FileProblem::None) {
    error = "cannot open " + path + ": " + file.reason;
    return false;
  }
  bytes.assign(file.bytes.begin(), file.bytes.end());
  return true;
}

// A JPEG decoder fills a cut-off file with grey and calls it a picture: a JPEG must end with
// its end marker.
bool IsCutOffJpeg(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  std::size_t end = bytes.size();
  while (end > 2 && bytes[end - 1] == 0x00) --end;  // padding some writers add
  return !(end >= 4 && bytes[end - 2] == 0xFF && bytes[end - 1] == 0xD9);
}

}  // namespace

std::unique_ptr<FrameSource> FrameSource::Open(const std::string& path, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!ReadWhole(path, bytes, error)) return nullptr;
  if (bytes.empty()) {
    error = path + " is empty";
    return nullptr;
  }
  auto source = std::make_unique<FrameSource>();
  source->path_ = path;
  if (cv::haveImageReader(path)) {
    if (IsCutOffJpeg(bytes)) {
      error = path + " is a cut-off JPEG picture (no end marker)";
      return nullptr;
    }
    cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (picture.empty()) {
      error = path + " is not a readable picture (damaged or cut off?)";
      return nullptr;
    }
    if (picture.depth() == CV_16U) picture.convertTo(picture, CV_8U, 1.0 / 257.0);
    source->picture_ = picture;
    return source;
  }
  // FFmpeg reads files; the other back ends would take the name for a pipeline or a pattern.
  if (!source->video_.open(path, cv::CAP_FFMPEG) || !source->video_.isOpened()) {
    error = path + " is neither a picture nor a video that OpenCV reads";
    return nullptr;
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
