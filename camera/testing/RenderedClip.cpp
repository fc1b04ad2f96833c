/*
 * Draws a motion by starting one preview process for each picture, with a small limit on how many
 * run together. The sample times are worked out first, and each time's position in the list
 * becomes its picture number. Started processes are waited for even after a failure, and the first
 * error is the one reported. The motion itself can come from PsiMotionBvh, which builds its text
 * from two arm poses.
 */
#include "camera/testing/RenderedClip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "replay/testing/TestMotions.h"

extern char** environ;

namespace camera {
namespace {

constexpr int kRunsAtOnce = 4;

std::string PictureName(const std::string& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "picture_%04d.png", index);
  return folder + "/" + name;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

struct Run {
  pid_t process = -1;
  std::string picture;
};

// The words are taken by value because posix_spawn wants writable char pointers. They point into
// these strings, which live until the call returns. No search path is used, so words[0] must be a
// path to the program.
bool Spawn(std::vector<std::string> words, pid_t& process) {
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is discarded; error messages still reach the parent's error stream.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int status = posix_spawn(&process, words[0].c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}

bool Start(const ClipRendering& clip, double seconds, const std::string& picture, Run& run, std::string& error) {
  std::vector<std::string> words{clip.modelTool, "preview", clip.model, picture, "--motion", clip.motion,
                                 "--time", Number(seconds), "--pinhole", "525", "--distance",
                                 Number(clip.distanceMm), "--flip"};
  run.picture = picture;
  if (!Spawn(words, run.process)) {
    error = "cannot run " + clip.modelTool;
    return false;
  }
  return true;
}

bool Finish(const Run& run, std::string& error) {
  int status = 0;
  // Waiting also releases the child's process entry, so this is called once for each started run.
  // Death by a signal counts as failure.
  if (waitpid(run.process, &status, 0) != run.process || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the preview of " + run.picture + " failed";
    return false;
  }
  return true;
}

}  // namespace

bool RunProgram(const std::vector<std::string>& words, std::string& error) {
  Run run;
  run.picture = words.empty() ? std::string() : words[0];
  // The empty check comes first because Spawn reads words[0].
  if (words.empty() || !Spawn(words, run.process)) {
    error = "cannot run " + run.picture;
    return false;
  }
  int status = 0;
  if (waitpid(run.process, &status, 0) != run.process || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = run.picture + " failed";
    return false;
  }
  return true;
}

bool RenderClip(const ClipRendering& clip, const std::string& folder, std::vector<double>& times,
                std::string& error) {
  times.clear();
  for (int i = 0;; ++i) {
    // Computed from the index, so rounding errors do not add up. From 0 to 1 at 10 a second gives
    // 0.0 to 0.9, ten pictures; the small tolerance below stops a time that rounds to just under
    // the end from adding another.
    const double seconds = clip.fromSeconds + i / clip.framesPerSecond;
    if (seconds >= clip.toSeconds - 1e-9) break;
    times.push_back(seconds);
  }
  std::vector<Run> running;
  bool ok = true;
  for (std::size_t i = 0; i < times.size() && ok; ++i) {
    if (running.size() == kRunsAtOnce) {
      // Waits for the oldest run, even if a later one is done sooner. It is dropped from the list
      // even on failure, since it must not be waited for twice.
      ok = Finish(running.front(), error);
      running.erase(running.begin());
    }
    Run run;
    // A run that did not start is not listed, as there is no process to wait for.
    if (ok && (ok = Start(clip, times[i], PictureName(folder, static_cast<int>(i)), run, error))) running.push_back(run);
  }
  // After a failure too, no child may be left writing into the folder once this returns.
  for (const Run& run : running) {
    std::string problem;
    if (!Finish(run, problem) && ok) {
      ok = false;
      error = problem;
    }
  }
  if (!ok) return false;
  const cv::Mat black = cv::Mat::zeros(480, 640, CV_8UC3);
  for (int i = 0; i < clip.blankPicturesAfter; ++i) {
    // Numbering goes on after the motion: ten motion pictures make the first black one
    // picture_0010.png. times gets no entry for it.
    if (!cv::imwrite(PictureName(folder, static_cast<int>(times.size()) + i), black)) {
      error = "cannot write " + PictureName(folder, static_cast<int>(times.size()) + i);
      return false;
    }
  }
  return true;
}

std::string PsiMotionBvh() {
  using replay::JointTurn;
  // Arms down: the upper arms turned 80 degrees down about the body's front axis.
  const std::vector<JointTurn> down{{"LeftArm", -80, 0, 0}, {"RightArm", 80, 0, 0}};
  const std::vector<JointTurn> psi{{"LeftForeArm", 90, 0, 0}, {"RightForeArm", -90, 0, 0}};
  std::vector<std::vector<JointTurn>> frames;
  for (int i = 0; i < 40; ++i) {
    const double seconds = i / 10.0;
    // Frames 10 to 29 hold the pose; the end is exclusive. The divisor 10 and the 0.1 s frame time
    // below must agree.
    frames.push_back(seconds >= kPsiStartSeconds && seconds < kPsiEndSeconds ? psi : down);
  }
  return replay::PosesBvh(frames, 0.1);
}

}  // namespace camera
