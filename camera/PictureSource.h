#pragma once
// Where the camera module's pictures come from: a V4L2 camera, or in its place a video file or
// a folder of pictures (played in name order). Pictures are 8-bit BGR.
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "camera/Settings.h"

namespace camera {

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // The next picture. False when none comes: a file's end without looping, an unreadable
  // picture, or a camera that stopped delivering (after the capture's own time-out).
  virtual bool Next(cv::Mat& picture) = 0;
  // Passes over the next picture without decoding it where the source can (a folder's file is
  // not read, a video's frame not converted), as a camera drops pictures nobody took. False as
  // Next would be.
  virtual bool Skip() {
    cv::Mat ignored;
    return Next(ignored);
  }
  // The rate pictures are taken at: the camera's, the file's own, or the settings' for a folder.
  virtual double FramesPerSecond() const = 0;
  // True for files, which can be paced or run free; a camera paces itself.
  virtual bool IsFile() const = 0;
};

// Opens what the settings name: the file when one is given, else the device. On failure returns
// nullptr with a message naming the device or file and what is wrong with it.
std::unique_ptr<PictureSource> OpenPictureSource(const CameraSettings& settings, std::string& error);

}  // namespace camera
