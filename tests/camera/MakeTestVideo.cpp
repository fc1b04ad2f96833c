// make_camera_video OUT.avi: a video a webcam would have taken of a person, made by our own
// tools: the bundled ballerina standing with the arms down for three seconds, holding the
// calibration pose for two, then lowering the arms, at 10 pictures a second (MJPEG).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <unistd.h>

#include "camera/testing/RenderedClip.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_camera_video OUT.avi\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("camera-video-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "psi.bvh") << camera::PsiMotionBvh();
  camera::ClipRendering clip{SORVELIN_MODEL_TOOL, std::string(SORVELIN_PRODUCT_FOLDER) + "/Aria.vks",
                             (folder / "psi.bvh").string(), 3000.0, 10.0, 0.0, 4.0, 0};
  std::vector<double> times;
  std::string error;
  int status = 0;
  if (!camera::RenderClip(clip, folder.string(), times, error)) {
    std::fprintf(stderr, "make_camera_video: %s\n", error.c_str());
    status = 1;
  } else {
    cv::VideoWriter video(argv[1], cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0,
                          cv::Size(640, 480));
    auto picture = [&](int index) {
      char name[32];
      std::snprintf(name, sizeof name, "picture_%04d.png", index);
      return cv::imread((folder / name).string());
    };
    // Two more seconds of the first picture: a longer wait before the pose.
    for (int i = 0; i < 20; ++i) video.write(picture(0));
    for (std::size_t i = 0; i < times.size(); ++i) video.write(picture(static_cast<int>(i)));
    if (!video.isOpened()) {
      std::fprintf(stderr, "make_camera_video: cannot write %s\n", argv[1]);
      status = 1;
    }
  }
  std::filesystem::remove_all(folder);
  return status;
}
