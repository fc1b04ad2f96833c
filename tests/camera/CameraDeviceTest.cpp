// A camera's refusals at node creation, with the driver's answers faked (FakeCameraDevice.h):
// each names the device and what is wrong.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>

#include "camera/PictureSource.h"
#include "tests/camera/FakeCameraDevice.h"

using namespace camera;
using camera::testing::FakeCamera;

namespace {

constexpr const char* kDevice = "/dev/video-fake";
// Both capabilities are needed for a row to get as far as the format checks; the output device row
// lacks them and is refused earlier.
constexpr std::uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

class CameraDeviceTest : public ::testing::Test {
 protected:
  // Puts the default answers back, so the last row's fake does not carry over into another test.
  void TearDown() override { camera::testing::SetFakeCamera(FakeCamera{}); }
};

TEST_F(CameraDeviceTest, ACameraInUseOrWithoutTheFormatIsRefusedNamingTheDevice) {
  struct Case {
    const char* what;
    FakeCamera camera;
    PictureFormat format;
    std::string error;
  };
  const std::string device = kDevice;
  // In each fake the second value is the error on opening and the last the error when streaming is
  // claimed; EBUSY at either place must give the same message. The formats between them are what
  // the camera lists. MJPEG appears as "MJPG", its four-character code, when listed or asked for
  // by itself, but as "MJPEG" in the message for Any.
  const Case cases[] = {
      {"opened only once, and open", {device, EBUSY, kCapture, {V4L2_PIX_FMT_MJPEG}, 0}, PictureFormat::Any,
       device + ": the camera is in use by another program"},
      {"streaming to another program", {device, 0, kCapture, {V4L2_PIX_FMT_MJPEG}, EBUSY}, PictureFormat::Any,
       device + ": the camera is in use by another program"},
      {"not allowed", {device, EACCES, kCapture, {}, 0}, PictureFormat::Any,
       device + ": cannot open the camera: Permission denied"},
      {"an output device", {device, 0, V4L2_CAP_VIDEO_OUTPUT, {V4L2_PIX_FMT_MJPEG}, 0}, PictureFormat::Any,
       device + ": the device does not capture video"},
      {"neither format", {device, 0, kCapture, {V4L2_PIX_FMT_GREY}, 0}, PictureFormat::Any,
       device + ": the camera cannot deliver MJPEG or YUYV (it lists GREY)"},
      {"not the one asked for", {device, 0, kCapture, {V4L2_PIX_FMT_MJPEG}, 0}, PictureFormat::Yuyv,
       device + ": the camera cannot deliver YUYV (it lists MJPG)"},
      {"no formats", {device, 0, kCapture, {}, 0}, PictureFormat::Mjpeg,
       device + ": the camera cannot deliver MJPG (it lists no formats)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera::testing::SetFakeCamera(c.camera);
    CameraSettings settings;
    settings.device = kDevice;
    settings.format = c.format;
    std::string error;
    // Failure must come with the whole message, compared exactly, so any change of wording has to
    // be made in the rows too.
    EXPECT_FALSE(OpenPictureSource(settings, error));
    EXPECT_EQ(error, c.error);
  }
}

// A character device that is not a V4L2 node is refused before it is opened: opening a device
// read-write may be an action of its own (a watchdog, a tape, a modem).
TEST_F(CameraDeviceTest, ANodeThatIsNotV4l2IsNeverOpened) {
  FakeCamera node{kDevice, 0, kCapture, {V4L2_PIX_FMT_MJPEG}, 0};
  node.major = 1;
  camera::testing::SetFakeCamera(node);
  CameraSettings settings;
  settings.device = kDevice;
  std::string error;
  EXPECT_FALSE(OpenPictureSource(settings, error));
  EXPECT_EQ(error, std::string(kDevice) + ": not a V4L2 camera");
  EXPECT_FALSE(camera::testing::FakeCameraWasOpened());
}

}  // namespace
