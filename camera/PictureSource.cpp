#include "camera/PictureSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <opencv2/videoio.hpp>
#include <vector>

#include "platform/SafeFile.h"
#include "pose/PictureDecoding.h"

namespace camera {
namespace {

constexpr const char* kInUse = ": the camera is in use by another program";

// The code's lowest byte is its first character: 0x47504A4D holds 4D, 4A, 50, 47 from the bottom
// up and gives "MJPG".
std::string FourCcName(std::uint32_t code) {
  std::string name(4, ' ');
  for (int i = 0; i < 4; ++i) name[static_cast<std::size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xff);
  return name;
}

// The device's formats by the V4L2 codes it lists for video capture.
std::vector<std::uint32_t> ListFormats(int fd) {
  std::vector<std::uint32_t> formats;
  // The driver ends the list by failing the call for the first index past it; the bound of 64 ends
  // the loop even if a driver never does.
  for (std::uint32_t index = 0; index < 64; ++index) {
    v4l2_fmtdesc description{};
    description.index = index;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (::ioctl(fd, VIDIOC_ENUM_FMT, &description) != 0) break;
    formats.push_back(description.pixelformat);
  }
  return formats;
}

// Whether another program holds the camera's buffers: the driver then refuses them with EBUSY,
// as it would refuse OpenCV's request later without saying why. The buffers asked for here are
// given back at once.
bool InUseByAnother(int fd) {
  v4l2_requestbuffers request{};
  request.count = 1;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // Only EBUSY counts as in use. Another failure says nothing about other programs, so it is left
  // for OpenCV's open to meet.
  if (::ioctl(fd, VIDIOC_REQBUFS, &request) != 0) return errno == EBUSY;
  // In V4L2 a request for zero buffers frees those granted before.
  request.count = 0;
  ::ioctl(fd, VIDIOC_REQBUFS, &request);
  return false;
}

// The major device number Linux gives every V4L2 node (/dev/video*, /dev/v4l-subdev*...).
constexpr unsigned int kVideoForLinuxMajor = 81;

bool IsVideoForLinuxNode(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == kVideoForLinuxMajor;
}

// Checks, before OpenCV opens it, that the path is a V4L2 camera that is free and can deliver
// the asked format, so a failure names what is wrong. The path is opened, read-write as a
// camera needs, only once it is known to be a V4L2 node, and only ever as a file.
bool ProbeDevice(const CameraSettings& settings, std::uint32_t& fourcc, std::string& error) {
  const std::string& path = settings.device;
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    const int code = errno;
    error = path + (code == ENOENT || code == ENOTDIR ? std::string(": no such camera")
                                                      : ": cannot open the camera: " + std::string(std::strerror(code)));
    return false;
  }
  if (!IsVideoForLinuxNode(named)) {
    error = path + ": not a V4L2 camera";
    return false;
  }
  const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int code = errno;
    if (code == ENOENT) {
      error = path + ": no such camera";
    } else if (code == EBUSY) {
      error = path + kInUse;
    } else {
      error = path + ": cannot open the camera: " + std::strerror(code);
    }
    return false;
  }
  // The node opened must be the one examined, not something put in its place since.
  struct stat opened {};
  v4l2_capability capability{};
  if (::fstat(fd.get(), &opened) != 0 || !IsVideoForLinuxNode(opened) || opened.st_rdev != named.st_rdev ||
      ::ioctl(fd.get(), VIDIOC_QUERYCAP, &capability) != 0) {
    error = path + ": not a V4L2 camera";
    return false;
  }
  const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                              : capability.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) {
    error = path + ": the device does not capture video";
    return false;
  }
  const std::vector<std::uint32_t> formats = ListFormats(fd.get());
  auto has = [&](std::uint32_t code) { return std::find(formats.begin(), formats.end(), code) != formats.end(); };
  fourcc = 0;
  if (settings.format == PictureFormat::Mjpeg || (settings.format == PictureFormat::Any && has(V4L2_PIX_FMT_MJPEG))) {
    fourcc = V4L2_PIX_FMT_MJPEG;
  } else if (settings.format == PictureFormat::Yuyv || (settings.format == PictureFormat::Any && has(V4L2_PIX_FMT_YUYV))) {
    fourcc = V4L2_PIX_FMT_YUYV;
  }
  if (fourcc == 0 || !has(fourcc)) {
    std::string listed;
    for (std::uint32_t code : formats) listed += (listed.empty() ? "" : ", ") + FourCcName(code);
    error = path + ": the camera cannot deliver " +
            (fourcc == 0 ? std::string("MJPEG or YUYV") : FourCcName(fourcc)) + " (it lists " +
            (listed.empty() ? std::string("no formats") : listed) + ")";
    return false;
  }
  if (InUseByAnother(fd.get())) {
    error = path + kInUse;
    return false;
  }
  return true;
}

// A live camera read through OpenCV's V4L2 backend. It is made only by Open, and its capture is
// released with the object.
class CameraDevice : public PictureSource {
 public:
  static std::unique_ptr<PictureSource> Open(const CameraSettings& settings, std::string& error) {
    std::uint32_t fourcc = 0;
    if (!ProbeDevice(settings, fourcc, error)) return nullptr;
    auto device = std::unique_ptr<CameraDevice>(new CameraDevice());
    cv::VideoCapture& capture = device->capture_;
    const std::string& path = settings.device;
    if (!capture.open(path, cv::CAP_V4L2)) {
      error = path + ": cannot start capturing (is the camera in use by another program?)";
      return nullptr;
    }
    // The results of these calls are not looked at, because a driver may accept a request and
    // settle on something near it. The size is therefore read back afterwards.
    capture.set(cv::CAP_PROP_FOURCC, fourcc);
    capture.set(cv::CAP_PROP_FRAME_WIDTH, settings.width);
    capture.set(cv::CAP_PROP_FRAME_HEIGHT, settings.height);
    capture.set(cv::CAP_PROP_FPS, settings.framesPerSecond);
    capture.set(cv::CAP_PROP_BUFFERSIZE, 1);  // the newest picture, not a queue of old ones
    const int width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    const int height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    // Only the exact size will do: asked for 1280x720 and given 640x480, opening fails and the
    // message names both.
    if (width != settings.width || height != settings.height) {
      error = path + ": the camera cannot deliver " + std::to_string(settings.width) + "x" +
              std::to_string(settings.height) + " in " + FourCcName(fourcc) + " (it offers " +
              std::to_string(width) + "x" + std::to_string(height) + ")";
      return nullptr;
    }
    const double rate = capture.get(cv::CAP_PROP_FPS);
    // The rate the driver reports wins over the one asked for; the settings' rate stands in when
    // it reports none.
    device->framesPerSecond_ = rate > 0 ? rate : settings.framesPerSecond;
    return device;
  }

  bool Next(cv::Mat& picture) override { return capture_.read(picture) && !picture.empty(); }
  double FramesPerSecond() const override { return framesPerSecond_; }
  bool IsFile() const override { return false; }

 private:
  CameraDevice() = default;
  cv::VideoCapture capture_;
  double framesPerSecond_ = 30.0;
};

class VideoFile : public PictureSource {
 public:
  static std::unique_ptr<PictureSource> Open(const CameraSettings& settings, std::string& error) {
    if (std::string problem = CheckFile(settings.file); !problem.empty()) {
      error = settings.file + ": " + problem;
      return nullptr;
    }
    auto video = std::unique_ptr<VideoFile>(new VideoFile(settings.loop));
    if (!video->capture_.open(settings.file, cv::CAP_FFMPEG)) {
      error = settings.file + ": not a video file that can be read";
      return nullptr;
    }
    const double width = video->capture_.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = video->capture_.get(cv::CAP_PROP_FRAME_HEIGHT);
    if (width > 0 && height > 0) {
      if (std::string problem =
              pose::PictureSizeProblem(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
          !problem.empty()) {
        error = settings.file + ": " + problem;
        return nullptr;
      }
    }
    if (!video->capture_.read(video->first_) || video->first_.empty()) {
      error = settings.file + ": not a video file that can be read";
      return nullptr;
    }
    const double rate = video->capture_.get(cv::CAP_PROP_FPS);
    video->framesPerSecond_ = rate > 0 && rate <= 1000 ? rate : settings.framesPerSecond;
    video->file_ = settings.file;
    return video;
  }

  bool Next(cv::Mat& picture) override {
    if (!first_.empty()) {
      picture = first_;
      first_ = cv::Mat();
      return true;
    }
    if (capture_.read(picture) && !picture.empty()) return true;
    return StartOver() && capture_.read(picture) && !picture.empty();
  }
  // The frame is demuxed and, as inter-coded video needs, decoded, but not converted.
  bool Skip() override {
    if (!first_.empty()) {
      first_ = cv::Mat();
      return true;
    }
    return capture_.grab() || (StartOver() && capture_.grab());
  }
  double FramesPerSecond() const override { return framesPerSecond_; }
  bool IsFile() const override { return true; }

 private:
  explicit VideoFile(bool loop) : loop_(loop) {}

  // Empty when the path is a regular file, else why not. A FIFO or device would stall the
  // decoder's open: only a regular file is handed to it, at every opening.
  static std::string CheckFile(const std::string& path) {
    const OpenedFile checked = OpenRegularFile(path, FileAccess::Read);
    if (checked.file.IsOpen()) return {};
    return checked.problem == FileProblem::Missing ? "no such video file or picture folder" : checked.reason;
  }

  // Reopening starts over on every container, where seeking to the start does not.
  bool StartOver() {
    if (!loop_ || !CheckFile(file_).empty()) return false;
    return capture_.open(file_, cv::CAP_FFMPEG);
  }

  cv::VideoCapture capture_;
  cv::Mat first_;  // read at opening, to know the file can be decoded
  std::string file_;
  bool loop_;
  double framesPerSecond_ = 30.0;
};

// The ending is compared in lower case, so "A.JPG" counts. The lambda takes unsigned char because
// tolower is undefined for negative values, which plain char can hold.
bool IsPictureName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".png", ".jpg", ".jpeg", ".bmp", ".ppm", ".pgm", ".tif", ".tiff"}) {
    if (extension == known) return true;
  }
  return false;
}

class PictureFolder : public PictureSource {
 public:
  static std::unique_ptr<PictureSource> Open(const CameraSettings& settings, std::string& error) {
    auto folder = std::unique_ptr<PictureFolder>(new PictureFolder(settings));
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(settings.file, code)) {
      if (entry.is_regular_file(code) && IsPictureName(entry.path())) folder->files_.push_back(entry.path().string());
    }
    std::sort(folder->files_.begin(), folder->files_.end());
    if (code || folder->files_.empty()) {
      error = settings.file + ": a folder without pictures (png, jpg, bmp, ppm or tif)";
      return nullptr;
    }
    cv::Mat first;
    if (std::string problem = folder->Read(0, first); !problem.empty()) {
      error = folder->files_[0] + ": " + problem;
      return nullptr;
    }
    return folder;
  }

  bool Next(cv::Mat& picture) override {
    if (!Advance()) return false;
    return Read(next_++, picture).empty();
  }
  bool Skip() override {
    if (!Advance()) return false;
    ++next_;
    return true;
  }
  double FramesPerSecond() const override { return framesPerSecond_; }
  bool IsFile() const override { return true; }

 private:
  explicit PictureFolder(const CameraSettings& settings)
      : loop_(settings.loop), framesPerSecond_(settings.framesPerSecond) {}

  // False at the end without looping.
  bool Advance() {
    if (next_ == files_.size()) {
      if (!loop_) return false;
      next_ = 0;
    }
    return true;
  }

  // Empty when the picture was read, else why not. Each is read through the safe reader when its
  // turn comes: one replaced by a FIFO or a device since the folder was listed is refused.
  std::string Read(std::size_t index, cv::Mat& picture) const {
    return pose::ReadPicture(files_[index], pose::PictureChannels::Bgr, picture);
  }

  std::vector<std::string> files_;
  std::size_t next_ = 0;
  bool loop_;
  double framesPerSecond_;
};

}  // namespace

std::unique_ptr<PictureSource> OpenPictureSource(const CameraSettings& settings, std::string& error) {
  if (!settings.UsesFile()) return CameraDevice::Open(settings, error);
  std::error_code code;
  if (std::filesystem::is_directory(settings.file, code)) return PictureFolder::Open(settings, error);
  return VideoFile::Open(settings, error);
}

}  // namespace camera
