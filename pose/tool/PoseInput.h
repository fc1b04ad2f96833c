#pragma once
// The tool's inputs: a picture file is one frame, a video file a sequence of frames.
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

namespace pose {

class FrameSource {
 public:
  // Opens path as a picture or, failing that, a video; nullptr and error when it is neither.
  static std::unique_ptr<FrameSource> Open(const std::string& path, std::string& error);

  // The next frame and its time in seconds; false at the end. error is set when the input ends
  // before its announced end (a truncated file) and left empty at a regular end.
  bool Next(cv::Mat& frame, double& seconds, std::string& error);

  bool IsVideo() const { return video_.isOpened(); }

 private:
  std::string path_;
  cv::Mat picture_;
  cv::VideoCapture video_;
  int frameCount_ = 0;  // as the video announces it
  int framesRead_ = 0;
  double framesPerSecond_ = 0.0;
};

}  // namespace pose
