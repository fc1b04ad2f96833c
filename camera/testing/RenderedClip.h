#pragma once
// Pictures a webcam would see, made by our own tools: a model posed by a BVH motion and drawn by
// `sorvelin-model preview` through the replay sensor's pinhole camera, flipped to the camera's
// side, written as a numbered folder of pictures. Tests and benchmarks feed them to the pose
// network and the camera module.
#include <string>
#include <vector>

namespace camera {

struct ClipRendering {
  std::string modelTool;  // the sorvelin-model executable
  std::string model;      // a .vks file
  std::string motion;     // a BVH file
  double distanceMm = 3000.0;
  double framesPerSecond = 10.0;
  double fromSeconds = 0.0;
  double toSeconds = 1.0;  // exclusive
  int blankPicturesAfter = 0;  // black pictures after the motion: the person has left
};

// Writes picture_0000.png, picture_0001.png, ... into folder (which must exist); the times of
// the motion pictures, in order, go to times. The tool runs as its own process, a few at once,
// never through a shell. False with a message naming the failing run.
bool RenderClip(const ClipRendering& clip, const std::string& folder, std::vector<double>& times,
                std::string& error);

// Runs a program with the arguments, as its own process without a shell, its output discarded;
// false with a message when it cannot start or does not exit with 0.
bool RunProgram(const std::vector<std::string>& words, std::string& error);

// A person who stands with the arms down for a second, holds the calibration pose "Psi" (upper
// arms out, forearms up) for two, and lowers the arms for a second: a BVH motion at 10 frames a
// second with the replay module's test skeleton.
std::string PsiMotionBvh();
inline constexpr double kPsiStartSeconds = 1.0;
inline constexpr double kPsiEndSeconds = 3.0;

}  // namespace camera
