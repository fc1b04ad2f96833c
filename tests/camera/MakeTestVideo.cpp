// make_camera_video OUT.avi: the video of a person (camera/testing/PersonVideo.h) at a webcam's
// 30 pictures a second, for the end-to-end check.
#include <cstdio>
#include <string>

#include "camera/testing/PersonVideo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_camera_video OUT.avi\n");
    return 2;
  }
  const camera::PersonVideo video{SORVELIN_MODEL_TOOL, SORVELIN_PRODUCT_FOLDER, 30.0};
  std::string error;
  if (!camera::WritePersonVideo(video, argv[1], error)) {
    std::fprintf(stderr, "make_camera_video: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
