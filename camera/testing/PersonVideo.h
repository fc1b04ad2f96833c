#pragma once
// A video a webcam would have taken of a person, made by our own tools: the bundled ballerina
// standing with the arms down, holding the calibration pose "Psi" for two seconds, then lowering
// the arms (PsiMotionBvh drawn by RenderClip), as MJPEG at 640x480. The end-to-end check and the
// program benchmark play it in place of the camera.
#include <string>

namespace camera {

// How long the video lasts.
inline constexpr double kPersonVideoSeconds = 6.0;

struct PersonVideo {
  std::string modelTool;      // the sorvelin-model executable
  std::string productFolder;  // the folder holding the bundled Aria.vks
  double framesPerSecond = 10.0;
};

// Writes the video to path; false with a message naming what failed.
bool WritePersonVideo(const PersonVideo& video, const std::string& path, std::string& error);

}  // namespace camera
