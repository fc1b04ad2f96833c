/*
 * Renders the motion as numbered pictures in a temporary folder, then joins them into one video.
 * The motion file must be written before rendering starts, and the pictures must exist before the
 * video is assembled. The first picture is repeated to make the still opening, and the folder is
 * removed whether or not the work succeeded.
 */
#include "camera/testing/PersonVideo.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "camera/testing/RenderedClip.h"

namespace camera {
namespace {

// The first picture held this long before the motion: a longer wait before the pose.
constexpr double kStillSeconds = 2.0;
// 6 - 2 = 4 seconds, the length of the 40 motion frames of 0.1 s.
constexpr double kMotionSeconds = kPersonVideoSeconds - kStillSeconds;

// The name pattern must stay the same as the one RenderClip writes.
cv::Mat ReadPicture(const std::filesystem::path& folder, std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "picture_%04zu.png", index);
  return cv::imread((folder / name).string());
}

bool WriteVideo(const std::filesystem::path& pictures, std::size_t count, double framesPerSecond,
                const std::string& path, std::string& error) {
  cv::VideoWriter video(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), framesPerSecond,
                        cv::Size(640, 480));
  if (!video.isOpened()) {
    error = "cannot write " + path;
    return false;
  }
  const cv::Mat first = ReadPicture(pictures, 0);
  // At 10 frames a second this is 20 copies; with 40 motion pictures the video has 60 frames, or 6
  // seconds.
  const auto still = static_cast<int>(std::lround(kStillSeconds * framesPerSecond));
  for (int i = 0; i < still; ++i) video.write(first);
  for (std::size_t i = 0; i < count; ++i) {
    const cv::Mat picture = ReadPicture(pictures, i);
    if (picture.empty()) {
      error = "a rendered picture of the video cannot be read";
      return false;
    }
    video.write(picture);
  }
  return true;
}

}  // namespace

bool WritePersonVideo(const PersonVideo& video, const std::string& path, std::string& error) {
  // The process id keeps programs running at the same time out of each other's folders.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("person-video-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file is flushed before the
  // tool opens it.
  std::ofstream(folder / "psi.bvh") << PsiMotionBvh();
  const ClipRendering clip{video.modelTool, video.productFolder + "/Aria.vks", (folder / "psi.bvh").string(),
                           3000.0, video.framesPerSecond, 0.0, kMotionSeconds, 0};
  std::vector<double> times;
  const bool written = RenderClip(clip, folder.string(), times, error) &&
                       WriteVideo(folder, times.size(), video.framesPerSecond, path, error);
  // With an error code the removal reports failure without throwing, so a leftover folder does not
  // change the result.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return written;
}

}  // namespace camera
