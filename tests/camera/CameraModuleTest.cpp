// The camera module through the real libOpenNI, on a folder of pictures drawn by our own tools
// (the bundled ballerina holding the calibration pose, then leaving), with the real pose network.
#include <XnOpenNI.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "camera/testing/RenderedClip.h"
#include "replay/testing/ReplayInstallation.h"

using namespace camera;

namespace {

constexpr int kBlankPictures = 15;  // 1.5 s of nobody at 10 pictures a second

class CameraModuleTest : public ::testing::Test {
 protected:
  // Draws the pictures once for all tests of the suite, since they only read them. The process id
  // in the folder's name keeps test processes running at the same time apart.
  static void SetUpTestSuite() {
    folder_ = new std::string(std::filesystem::temp_directory_path() /
                              ("camera-module-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*folder_ + "/pictures");
    std::ofstream(*folder_ + "/psi.bvh") << PsiMotionBvh();
    ClipRendering clip{SORVELIN_MODEL_TOOL, std::string(SORVELIN_PRODUCT_FOLDER) + "/Aria.vks", *folder_ + "/psi.bvh",
                       3000.0, 10.0, 0.0, 4.0, kBlankPictures};
    std::vector<double> times;
    std::string error;
    ASSERT_TRUE(RenderClip(clip, *folder_ + "/pictures", times, error)) << error;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  // Settings that play the pictures, one an update, seen through the replay sensor's camera.
  static std::string PictureSettings(const std::string& more = "") {
    // The extra text goes last, so it can continue the camera section or open a new one, as the
    // "[pose]" row below does.
    return "[camera]\nfile = " + *folder_ + "/pictures\nfps = 10\npacing = freerun\nloop = no\n"
           "field_of_view = 62.7\n" + more;
  }

  static std::string* folder_;
};

std::string* CameraModuleTest::folder_ = nullptr;

// Owns the OpenNI context and the nodes a test creates in it, and releases them even when an
// ASSERT leaves the test early. Handles that were never filled stay null and are skipped.
struct Context {
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr, user = nullptr, image = nullptr;
  // Must stay declared after context: members are initialised in declaration order, and the null
  // initialiser of context would otherwise overwrite what xnInit stored there.
  XnStatus init;
  Context() : init(xnInit(&context)) {}
  ~Context() {
    // The nodes go before the context they belong to, and depth, which the tests create first,
    // goes last.
    for (XnNodeHandle node : {image, user, depth}) {
      if (node != nullptr) xnProductionNodeRelease(node);
    }
    if (context != nullptr) xnContextRelease(context);
  }
};

// As the program's session does: detection on a new user, calibration on the pose, tracking on
// success.
void XN_CALLBACK_TYPE OnNewUser(XnNodeHandle user, XnUserID id, void*) { xnStartPoseDetection(user, "Psi", id); }
// The cookie is the test's own flag, handed over at registration; setting it ends the update loop.
void XN_CALLBACK_TYPE OnLostUser(XnNodeHandle, XnUserID, void* lost) { *static_cast<bool*>(lost) = true; }
void XN_CALLBACK_TYPE OnPose(XnNodeHandle user, const XnChar*, XnUserID id, void*) {
  // Detection stops first, so that a pose still being held does not ask for calibration again.
  // TRUE forces a calibration even if the user already has one.
  xnStopPoseDetection(user, id);
  xnRequestSkeletonCalibration(user, id, TRUE);
}
void XN_CALLBACK_TYPE OnCalibrated(XnNodeHandle user, XnUserID id, XnCalibrationStatus status, void*) {
  // A failed calibration is not retried here: tracking never starts and the test fails on its
  // tracked flag.
  if (status == XN_CALIBRATION_STATUS_OK) xnStartSkeletonTracking(user, id);
}

TEST_F(CameraModuleTest, TracksThePersonInThePicturesAndLosesThemWhenTheyLeave) {
  // Declared before the context so that it is in place when xnInit runs, and, as locals are
  // destroyed in reverse order, still there when the context is released.
  replay::ReplayInstallation installation(PictureSettings(), SORVELIN_CAMERA_MODULE, "SorvelinCamera.ini");
  Context c;
  ASSERT_EQ(c.init, XN_STATUS_OK);
  ASSERT_EQ(xnCreateDepthGenerator(c.context, &c.depth, nullptr, nullptr), XN_STATUS_OK);
  ASSERT_EQ(xnCreateUserGenerator(c.context, &c.user, nullptr, nullptr), XN_STATUS_OK);
  ASSERT_EQ(xnCreateImageGenerator(c.context, &c.image, nullptr, nullptr), XN_STATUS_OK);
  XnMapOutputMode mode{};
  ASSERT_EQ(xnGetMapOutputMode(c.image, &mode), XN_STATUS_OK);
  EXPECT_EQ(mode.nXRes, 640u);
  EXPECT_EQ(mode.nYRes, 480u);
  // The map mode reports 30 although the settings play the pictures at 10 a second; the two rates
  // are separate.
  EXPECT_EQ(mode.nFPS, 30u);
  EXPECT_EQ(xnGetPixelFormat(c.image), XN_PIXEL_FORMAT_RGB24);
  bool lost = false;
  XnCallbackHandle users, pose, calibration;
  ASSERT_EQ(xnRegisterUserCallbacks(c.user, OnNewUser, OnLostUser, &lost, &users), XN_STATUS_OK);
  ASSERT_EQ(xnRegisterToPoseDetected(c.user, OnPose, nullptr, &pose), XN_STATUS_OK);
  ASSERT_EQ(xnRegisterToCalibrationComplete(c.user, OnCalibrated, nullptr, &calibration), XN_STATUS_OK);
  EXPECT_TRUE(xnNeedPoseForSkeletonCalibration(c.user));
  ASSERT_EQ(xnStartGeneratingAll(c.context), XN_STATUS_OK);

  bool tracked = false, pictureShown = false, bodyDrawn = false;
  // At most 60 updates (40 + 15 + 5), so the loop ends even if the user is never lost. The counter
  // is also the picture's number: update 7 is compared with picture_0007.png.
  for (int update = 0; update < 40 + kBlankPictures + 5 && !lost; ++update) {
    ASSERT_EQ(xnWaitAndUpdateAll(c.context), XN_STATUS_OK);
    XnUserID ids[4];
    // Goes in as the capacity of ids and comes back as the number of users, so it has to be set to
    // 4 again for each update.
    XnUInt16 count = 4;
    ASSERT_EQ(xnGetUsers(c.user, ids, &count), XN_STATUS_OK);
    if (count == 0 || !xnIsSkeletonTracking(c.user, ids[0])) continue;
    tracked = true;
    XnSkeletonJointTransformation torso{};
    ASSERT_EQ(xnGetSkeletonJoint(c.user, ids[0], XN_SKEL_TORSO, &torso), XN_STATUS_OK);
    // Written as a negation so that a confidence that is not a number is skipped as well.
    if (!(torso.position.fConfidence > 0.5f)) continue;
    // The picture is the camera's; the depth and label pictures show the body where it stands.
    const cv::Mat expected = cv::imread(*folder_ + "/pictures/picture_" +
                                        std::string(4 - std::to_string(update).size(), '0') + std::to_string(update) + ".png");
    const XnUInt8* rgb = xnGetImageMap(c.image);
    double difference = 0;
    for (int i = 0; i < 640 * 480; ++i) {
      // The flat index becomes row and column: 641 is row 1, column 1. OpenCV stores blue first
      // and OpenNI red first, hence 2 - k.
      const cv::Vec3b bgr = expected.at<cv::Vec3b>(i / 640, i % 640);
      for (int k = 0; k < 3; ++k) difference += std::abs(rgb[3 * i + k] - bgr[2 - k]);
    }
    // The mean difference per colour value, over 921600 values, must stay below 2 of 255. One
    // matching update is enough, as the flag then stays set.
    pictureShown = pictureShown || difference / (640.0 * 480 * 3) < 2.0;
    XnPoint3D point = torso.position.position, projected{};
    ASSERT_EQ(xnConvertRealWorldToProjective(c.depth, 1, &point, &projected), XN_STATUS_OK);
    const int x = static_cast<int>(projected.X), y = static_cast<int>(projected.Y);
    // Guards the two map reads below, whose index y * 640 + x would otherwise fall outside the
    // picture.
    ASSERT_TRUE(x >= 0 && x < 640 && y >= 0 && y < 480);
    const XnDepthPixel depth = xnGetDepthMap(c.depth)[y * 640 + x];
    XnSceneMetaData* scene = xnAllocateSceneMetaData();
    // User 0 asks for the labels of all users, so the comparison with ids[0] really tests whose
    // pixel this is.
    ASSERT_EQ(xnGetUserPixels(c.user, 0, scene), XN_STATUS_OK);
    const XnLabel label = scene->pData[y * 640 + x];
    xnFreeSceneMetaData(scene);
    // Depths are in millimetres. The map holds the body's surface while the joint has its own
    // depth, so the two may differ by up to 300.
    bodyDrawn = bodyDrawn || (std::abs(depth - point.Z) < 300 && label == ids[0]);
  }
  EXPECT_TRUE(tracked);
  EXPECT_TRUE(pictureShown);
  EXPECT_TRUE(bodyDrawn);
  EXPECT_TRUE(lost);
}

TEST_F(CameraModuleTest, BadSettingsAndDevicesRefuseTheNodeNamingTheProblem) {
  struct Case {
    std::string settings;
    XnStatus expected;
    std::string message;
  };
  const Case cases[] = {
      {"[camera]\ndevice = /nonexistent/video7\n", XN_STATUS_DEVICE_NOT_CONNECTED,
       "SorvelinCamera: /nonexistent/video7: no such camera"},
      {"[camera]\ndevice = /dev/null\n", XN_STATUS_DEVICE_NOT_CONNECTED, "SorvelinCamera: /dev/null: not a V4L2 camera"},
      {"[camera]\nfile = /nonexistent/clip.avi\n", XN_STATUS_DEVICE_NOT_CONNECTED,
       "/nonexistent/clip.avi: no such video file or picture folder"},
      {"[camera]\n\nfps = 0\n", XN_STATUS_BAD_PARAM,
       "SorvelinCamera.ini: line 3: fps: expected a whole number from 1 to 120"},
      {PictureSettings("[pose]\nweights = /nonexistent\n"), XN_STATUS_DEVICE_NOT_CONNECTED, "/nonexistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Each row gets a fresh installation and context, so one refusal cannot influence the next.
    replay::ReplayInstallation installation(c.settings, SORVELIN_CAMERA_MODULE, "SorvelinCamera.ini");
    Context context;
    ASSERT_EQ(context.init, XN_STATUS_OK);
    ::testing::internal::CaptureStderr();
    // Node creation is where the refusal shows: the status tells the kind of failure and standard
    // error the reason. The message is searched for, not compared whole, as other text may
    // surround it.
    const XnStatus status = xnCreateDepthGenerator(context.context, &context.depth, nullptr, nullptr);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.expected) << xnGetStatusString(status);
    EXPECT_NE(written.find(c.message), std::string::npos) << written;
  }
}

#ifdef __SANITIZE_ADDRESS__
// The sample is not instrumented; the module and OpenCV's threads need the sanitizer's runtime
// loaded first, or the sample crashes as the instrumented module starts.
constexpr const char* kRuntimeFirst = "LD_PRELOAD=$(gcc -print-file-name=libasan.so) ";
#else
constexpr const char* kRuntimeFirst = "";
#endif

TEST_F(CameraModuleTest, OpenNIsSkeletonSampleTracksAPersonFromPictures) {
  constexpr const char* kSample = "/usr/bin/Sample-NiSimpleSkeleton";
  if (std::system((std::string("test -x ") + kSample).c_str()) != 0) GTEST_SKIP() << "openni-utils is not installed";
  replay::ReplayInstallation installation(PictureSettings(), SORVELIN_CAMERA_MODULE, "SorvelinCamera.ini");
  const std::string output = installation.Root() + "/sample.txt";
  // The sample runs until it reports the user lost (or a minute passes): a slow build or a busy
  // machine takes longer over the pictures than a fixed wait allows.
  const std::string waitForLoss = "for i in $(seq 600); do sleep 0.1; grep -q 'Lost user 1' " + output +
                                  " 2>/dev/null && break; done; echo q";
  // The waiting loop feeds the sample's standard input, so its final "q" arrives only after the
  // loss was printed or the wait ran out. stdbuf makes the sample write line by line; otherwise
  // grep could miss lines still held in its buffer. The pipeline's exit status is that of its last
  // command, the sample.
  const std::string command = "(" + waitForLoss + ") | " + std::string(kRuntimeFirst) + "stdbuf -oL " +
                              std::string(kSample) + " > " + output + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream file(output);
  std::stringstream text;
  text << file.rdbuf();
  const std::string printed = text.str();
  EXPECT_EQ(status, 0) << printed;
  // Each line must appear somewhere in the output; their order is not checked.
  for (const char* line : {"New User 1", "Pose Psi detected for user 1", "Calibration started for user 1",
                           "Calibration complete, start tracking user 1", "user 1: head at (", "Lost user 1"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << "missing '" << line << "' in:\n" << printed;
  }
}

}  // namespace
