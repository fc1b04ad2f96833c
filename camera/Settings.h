#pragma once
// The camera module's settings: where pictures come from, how the pose network runs, and when
// a person counts as gone or in the calibration pose. Read from SorvelinCamera.ini in the
// configuration folder that OpenNI's modules.xml names for the module; camera/README.md
// describes every key.
#include <string>
#include <string_view>

namespace camera {

inline constexpr const char* kSettingsFileName = "SorvelinCamera.ini";
// Where the build puts the converted pose networks.
#ifdef SORVELIN_DEFAULT_POSE_WEIGHTS
inline constexpr const char* kDefaultWeightsFolder = SORVELIN_DEFAULT_POSE_WEIGHTS;
#else
inline constexpr const char* kDefaultWeightsFolder = "";
#endif

enum class PictureFormat { Any, Mjpeg, Yuyv };
enum class Pacing { RealTime, FreeRun };
enum class PoseModel { Lite, Full, Heavy };
inline constexpr int kAutoThreads = 0;

struct CameraSettings {
  // [camera]
  std::string device = "/dev/video0";
  std::string file;  // a video file or a folder of pictures in place of the device
  int width = 640;
  int height = 480;
  int framesPerSecond = 30;  // the camera's rate, and a picture folder's
  PictureFormat format = PictureFormat::Any;
  double fieldOfViewDegrees = 60.0;  // horizontal, a typical webcam's
  Pacing pacing = Pacing::RealTime;  // files only: at their own rate, or one picture an update
  bool loop = true;                  // files only
  // [pose]
  PoseModel model = PoseModel::Full;
  // One: on XNNPACK a second thread of the networks spins between operations on the CPUs the
  // program draws on, and on two cores costs about a third of the poses shown. kAutoThreads: as
  // many as the CPUs the process may run on.
  int threads = 1;
  std::string weightsFolder = kDefaultWeightsFolder;  // the converted networks
  // [user]
  double lostAfterSeconds = 1.0;  // nobody seen that long: the user leaves
  double poseToleranceDegrees = 30.0;
  double poseHoldSeconds = 0.2;  // in the pose that long: the pose is seen
  double calibrationSeconds = 0.5;
  std::string calibrationPose = "Psi";  // empty: the skeleton names no pose
  bool calibrationNeedsPose = true;
  // [sensor]
  std::string logFile;

  bool UsesFile() const { return !file.empty(); }
};

// Parses settings text; relative paths are taken from baseDirectory. On failure returns false
// with a message naming the line and what was expected.
bool ParseSettings(std::string_view text, const std::string& baseDirectory, CameraSettings& settings,
                   std::string& error);

// Reads SorvelinCamera.ini from the configuration folder; a folder without the file (or none)
// gives the defaults. Errors name the file.
bool ReadSettings(const std::string& configurationDirectory, CameraSettings& settings, std::string& error);

}  // namespace camera
