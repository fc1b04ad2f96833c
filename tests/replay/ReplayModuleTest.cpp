// The replay module as any OpenNI 1.x program meets it: through the real libOpenNI, with a
// private installation naming the built module.
#include <XnOpenNI.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "replay/testing/ReplayInstallation.h"
#include "replay/testing/TestMotions.h"

using replay::ReplayInstallation;

namespace {

// Ends with a newline and inside [sensor], so tests can append further text, as long as that text
// opens its own section first.
const char* const kFreeRun = "[sensor]\npacing = freerun\nlog = calls.log\n";

// A context of its own for each test, shut down at the end.
class Context {
 public:
  // A constructor cannot return a status, so it is kept for the test to assert through InitStatus.
  // The tests declare the ReplayInstallation before the Context; destruction runs in reverse, so
  // the context is shut down while its installation still stands.
  Context() { status_ = xnInit(&context_); }
  ~Context() {
    // Shutting down the context destroys its nodes too, which is why the depth and user handles
    // are not released one by one. The pointer starts null, so nothing is shut down if xnInit
    // never filled it.
    if (context_ != nullptr) xnForceShutdown(context_);
  }
  // A copy would hold the same context pointer and shut it down a second time.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  XnStatus InitStatus() const { return status_; }
  XnContext* Get() const { return context_; }

  // The depth generator comes first so that the user generator builds on it and does not bring one
  // of its own. A failure on the first node returns at once and leaves user null.
  XnStatus CreateGenerators() {
    XnStatus status = xnCreateDepthGenerator(context_, &depth, nullptr, nullptr);
    if (status != XN_STATUS_OK) return status;
    return xnCreateUserGenerator(context_, &user, nullptr, nullptr);
  }

  void Frames(int count) {
    // A failed ASSERT here leaves only this function. The calling test goes on, with fewer frames
    // delivered than it asked for.
    for (int i = 0; i < count; ++i) ASSERT_EQ(xnWaitAndUpdateAll(context_), XN_STATUS_OK);
  }

  std::vector<XnUserID> Users() const {
    XnUserID users[15];
    // The count goes in as the capacity of the array and comes back as the number of users
    // written, so the vector below holds just those entries.
    XnUInt16 count = 15;
    EXPECT_EQ(xnGetUsers(user, users, &count), XN_STATUS_OK);
    return {users, users + count};
  }

  // Filled by CreateGenerators, or directly by tests that want only one of the two nodes. Null
  // until then.
  XnNodeHandle depth = nullptr;
  XnNodeHandle user = nullptr;

 private:
  XnContext* context_ = nullptr;
  XnStatus status_ = XN_STATUS_ERROR;
};

// A client that walks the calibration flow the plain way, on the newer registrations.
struct Client {
  // Must be set before Register is called: registration uses it, and the callbacks act on this
  // handle and ignore the one they are passed.
  XnNodeHandle user = nullptr;
  // When true, PoseDetected ends detection before asking for calibration. When false, detection
  // goes on during calibration, so a failed attempt can be followed by another PoseDetected and a
  // new request.
  bool stopPoseDetection = true;
  std::vector<std::string> events;

  // First step of the chain: a new user leads to pose detection, a detected pose to a calibration
  // request, and a successful calibration to tracking. OpenNI calls plain functions, so these are
  // static and find their Client through the cookie.
  static void XN_CALLBACK_TYPE NewUser(XnNodeHandle, XnUserID id, void* cookie) {
    Client& self = *static_cast<Client*>(cookie);
    self.events.push_back("new NewUser " + std::to_string(id));
    xnStartPoseDetection(self.user, "Psi", id);
  }
  static void XN_CALLBACK_TYPE PoseDetected(XnNodeHandle, const XnChar* pose, XnUserID id,
                                            void* cookie) {
    Client& self = *static_cast<Client*>(cookie);
    self.events.push_back(std::string("new PoseDetected ") + pose + " " + std::to_string(id));
    if (self.stopPoseDetection) xnStopPoseDetection(self.user, id);
    // TRUE forces a calibration even if the user already has one.
    xnRequestSkeletonCalibration(self.user, id, TRUE);
  }
  static void XN_CALLBACK_TYPE CalibrationComplete(XnNodeHandle, XnUserID id,
                                                   XnCalibrationStatus status, void* cookie) {
    Client& self = *static_cast<Client*>(cookie);
    self.events.push_back("new CalibrationComplete " + std::to_string(id) + " " +
                          std::to_string(status));
    // After a failure nothing is restarted here. Another attempt depends on pose detection still
    // running, which needs stopPoseDetection to be false.
    if (status != XN_CALIBRATION_STATUS_OK) return;
    xnStopPoseDetection(self.user, id);
    xnStartSkeletonTracking(self.user, id);
  }

  void Register() {
    // The handle is overwritten by each registration and never used to unregister. The cookie is
    // this object's address, so the Client must stay where it is for as long as frames are being
    // updated.
    XnCallbackHandle handle;
    ASSERT_EQ(xnRegisterUserCallbacks(user, NewUser, nullptr, this, &handle), XN_STATUS_OK);
    ASSERT_EQ(xnRegisterToPoseDetected(user, PoseDetected, this, &handle), XN_STATUS_OK);
    ASSERT_EQ(xnRegisterToCalibrationComplete(user, CalibrationComplete, this, &handle),
              XN_STATUS_OK);
  }
};

// Runs frames until the first listed user is tracked; false when that never happens.
bool TrackUser(Context& context, Client& client, int frameLimit) {
  // The order matters: the handle is needed by Register, and the callbacks must be in place before
  // generation starts, or the first NewUser could pass unheard and the calibration chain would
  // never begin.
  client.user = context.user;
  client.Register();
  if (xnStartGeneratingAll(context.Get()) != XN_STATUS_OK) return false;
  for (int frame = 0; frame < frameLimit; ++frame) {
    xnWaitAndUpdateAll(context.Get());
    const std::vector<XnUserID> users = context.Users();
    // The callbacks do the work while xnWaitAndUpdateAll runs; this loop only polls the outcome.
    // An empty list, before the user has appeared, must be ruled out before front() is used.
    if (!users.empty() && xnIsSkeletonTracking(context.user, users.front())) return true;
  }
  return false;
}

// Asks for user 1, the first ID given out, and expects success, so it suits only a tracked user
// and a joint in the active profile. On failure the test is marked failed and whatever the record
// then holds is returned.
XnSkeletonJointTransformation Joint(const Context& context, XnSkeletonJoint joint) {
  XnSkeletonJointTransformation transformation{};
  EXPECT_EQ(xnGetSkeletonJoint(context.user, 1, joint, &transformation), XN_STATUS_OK);
  return transformation;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before anything else reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

TEST(ReplayModuleTest, TheDepthGeneratorOffersKinectModesAndRefusesOthers) {
  ReplayInstallation installation(kFreeRun);
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(xnCreateDepthGenerator(context.Get(), &context.depth, nullptr, nullptr), XN_STATUS_OK);

  XnMapOutputMode mode{};
  ASSERT_EQ(xnGetMapOutputMode(context.depth, &mode), XN_STATUS_OK);
  EXPECT_EQ(mode.nXRes, 640u);
  EXPECT_EQ(mode.nYRes, 480u);
  EXPECT_EQ(mode.nFPS, 30u);
  // The same three modes that the table below expects to be accepted.
  EXPECT_EQ(xnGetSupportedMapOutputModesCount(context.depth), 3u);

  struct Case {
    const char* name;
    XnMapOutputMode mode;
    XnStatus expected;
  };
  const Case cases[] = {{"QVGA", {320, 240, 30}, XN_STATUS_OK},
                        {"QVGA fast", {320, 240, 60}, XN_STATUS_OK},
                        {"VGA", {640, 480, 30}, XN_STATUS_OK},
                        {"XGA", {1024, 768, 30}, XN_STATUS_BAD_PARAM},
                        {"VGA fast", {640, 480, 60}, XN_STATUS_BAD_PARAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XnMapOutputMode before{};
    xnGetMapOutputMode(context.depth, &before);
    EXPECT_EQ(xnSetMapOutputMode(context.depth, &c.mode), c.expected);
    XnMapOutputMode after{};
    xnGetMapOutputMode(context.depth, &after);
    // A refused mode must leave the former one in force. After VGA is accepted, the XGA request
    // fails and the generator still reports 640 columns at 30 frames per second.
    const XnMapOutputMode& expected = c.expected == XN_STATUS_OK ? c.mode : before;
    EXPECT_EQ(after.nXRes, expected.nXRes);
    EXPECT_EQ(after.nFPS, expected.nFPS);
  }

  XnFieldOfView fieldOfView{};
  ASSERT_EQ(xnGetDepthFieldOfView(context.depth, &fieldOfView), XN_STATUS_OK);
  // The field of view belongs to the camera, not to the mode: half the width over the focal length
  // is 320 / 525 at VGA and 160 / 262.5 at QVGA, the same ratio, about 1.095 radians in all.
  EXPECT_NEAR(fieldOfView.fHFOV, 2.0 * std::atan(320.0 / 525.0), 1e-9);
  EXPECT_EQ(xnGetDeviceMaxDepth(context.depth), 10000);
  EXPECT_TRUE(xnIsCapabilitySupported(context.depth, XN_CAPABILITY_MIRROR));
  EXPECT_FALSE(xnIsCapabilitySupported(context.depth, XN_CAPABILITY_CROPPING));
  ASSERT_EQ(xnSetMirror(context.depth, TRUE), XN_STATUS_OK);
  EXPECT_TRUE(xnIsMirrored(context.depth));
}

TEST(ReplayModuleTest, DepthShowsTheRoomThenTheUserWhereTheSkeletonIs) {
  ReplayInstallation installation(std::string(kFreeRun) + "[user]\nappear = 5f\n");
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  ASSERT_EQ(xnStartGeneratingAll(context.Get()), XN_STATUS_OK);
  // Two frames stay short of the user's arrival at 5f, so the picture is the bare room.
  context.Frames(2);
  const XnDepthPixel* depth = xnGetDepthMap(context.depth);
  // A copy is needed because the pointer leads to the generator's own map, which later frames
  // replace. The copy is the background that the body is compared with further down.
  const std::vector<XnDepthPixel> room(depth, depth + 640 * 480);
  EXPECT_EQ(room[240 * 640 + 320], 4000);      // the back wall
  EXPECT_EQ(room[479 * 640 + 320], 2192);      // the floor, 1 m below the sensor
  EXPECT_TRUE(context.Users().empty());

  // Six frames in all, one past the arrival at 5f.
  context.Frames(4);
  ASSERT_EQ(context.Users(), std::vector<XnUserID>{1});
  // The user's centre, projected with OpenNI's own conversion, lands on the user's pixels.
  XnPoint3D centre{}, projected{};
  ASSERT_EQ(xnGetUserCoM(context.user, 1, &centre), XN_STATUS_OK);
  EXPECT_NEAR(centre.Z, 2000.0f, 100.0f);
  ASSERT_EQ(xnConvertRealWorldToProjective(context.depth, 1, &centre, &projected), XN_STATUS_OK);
  const std::size_t pixel = static_cast<std::size_t>(projected.Y) * 640 + static_cast<std::size_t>(projected.X);
  // The pointer is fetched again after the updates, as the one from the earlier frame need not
  // lead to the current map.
  depth = xnGetDepthMap(context.depth);
  // The centre lies inside the body, so the visible surface must be nearer than it, but by less
  // than 200 mm.
  EXPECT_LT(depth[pixel], centre.Z);
  EXPECT_GT(depth[pixel], centre.Z - 200.0f);

  // The label map marks exactly the pixels the body covers.
  XnSceneMetaData* scene = xnAllocateSceneMetaData();
  ASSERT_EQ(xnGetUserPixels(context.user, 1, scene), XN_STATUS_OK);
  ASSERT_EQ(scene->pMap->Res.X, 640u);
  ASSERT_EQ(scene->pMap->Res.Y, 480u);
  int labelled = 0;
  for (std::size_t i = 0; i < room.size(); ++i) {
    // The room does not change between frames, so a pixel nearer than in the saved picture can
    // only be the body. Depth and label are checked against each other in both directions: no body
    // pixel without label 1, and no label 1 on the background.
    const bool body = depth[i] < room[i];
    EXPECT_EQ(scene->pData[i] == 1, body) << "pixel " << i;
    if (body) ++labelled;
    if (scene->pData[i] != 0 && scene->pData[i] != 1) ADD_FAILURE() << "label " << scene->pData[i];
  }
  EXPECT_GT(labelled, 10000);
  EXPECT_EQ(scene->pData[pixel], 1);
  // An ID that was never given out is refused, even though the scene record passed in is a good
  // one.
  EXPECT_EQ(xnGetUserPixels(context.user, 7, scene), XN_STATUS_NO_SUCH_USER);
  xnFreeSceneMetaData(scene);
}

TEST(ReplayModuleTest, EveryEventReachesTheOlderAndTheNewerRegistrations) {
  // The first calibration fails and the second succeeds, which takes the client through the retry
  // path. The short delays let both fit in before the user is lost at 30f, and the 40 frames run
  // below go past that point.
  ReplayInstallation installation(std::string(kFreeRun) +
                                  "[user]\nappear = 2f\npose_delay = 2f\ncalibration_time = 2f\n"
                                  "calibrations = fail, succeed\nlost = 30f\n");
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);

  // Collects events as text. The prefix tells which kind of registration delivered the event;
  // Start has none because the same function is registered both ways.
  struct Older {
    std::vector<std::string> events;
    static void XN_CALLBACK_TYPE NewUser(XnNodeHandle, XnUserID id, void* cookie) {
      Note(cookie, "old NewUser " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE LostUser(XnNodeHandle, XnUserID id, void* cookie) {
      Note(cookie, "old LostUser " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE Exit(XnNodeHandle, XnUserID id, void* cookie) {
      Note(cookie, "new UserExit " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE Start(XnNodeHandle, XnUserID id, void* cookie) {
      Note(cookie, "calibration start " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE End(XnNodeHandle, XnUserID id, XnBool success, void* cookie) {
      Note(cookie, "old CalibrationEnd " + std::to_string(id) + " " + std::to_string(success));
    }
    static void XN_CALLBACK_TYPE Pose(XnNodeHandle, const XnChar* pose, XnUserID id, void* cookie) {
      Note(cookie, std::string("old PoseStart ") + pose + " " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE PoseEnd(XnNodeHandle, const XnChar* pose, XnUserID id, void* cookie) {
      Note(cookie, std::string("old PoseEnd ") + pose + " " + std::to_string(id));
    }
    static void XN_CALLBACK_TYPE OutOfPose(XnNodeHandle, const XnChar* pose, XnUserID id, void* cookie) {
      Note(cookie, std::string("new OutOfPose ") + pose + " " + std::to_string(id));
    }
    // The cookie must be the address of the Older object itself, as it is cast back without a
    // check.
    static void Note(void* cookie, const std::string& event) {
      static_cast<Older*>(cookie)->events.push_back(event);
    }
  } older;
  XnCallbackHandle handle;
  xnRegisterUserCallbacks(context.user, Older::NewUser, Older::LostUser, &older, &handle);
  xnRegisterToUserExit(context.user, Older::Exit, &older, &handle);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-warning"
  // OpenNI marks these two calls as deprecated with a warning attribute. The warning is silenced
  // around them alone, because testing the older registrations is the point here.
  xnRegisterCalibrationCallbacks(context.user, Older::Start, Older::End, &older, &handle);
  xnRegisterToPoseCallbacks(context.user, Older::Pose, Older::PoseEnd, &older, &handle);
#pragma GCC diagnostic pop
  // The second registration of Start, after the one in the older calibration callbacks, so one
  // calibration start is noted twice.
  xnRegisterToCalibrationStart(context.user, Older::Start, &older, &handle);
  xnRegisterToOutOfPose(context.user, Older::OutOfPose, &older, &handle);

  Client client;
  client.stopPoseDetection = false;  // still detecting when calibration ends: hears OutOfPose
  client.user = context.user;
  client.Register();
  ASSERT_EQ(xnStartGeneratingAll(context.Get()), XN_STATUS_OK);
  context.Frames(40);

  const std::vector<std::string> expectedOlder = {
      "old NewUser 1",        "new UserExit 1",         "old LostUser 1"};
  std::vector<std::string> userEvents;
  for (const std::string& event : older.events) {
    // Keeps the events about arrival and departure only; the pose and calibration texts do not
    // contain "User". The comparison below also fixes their order: the exit is reported before the
    // user is lost.
    if (event.find("User") != std::string::npos) userEvents.push_back(event);
  }
  EXPECT_EQ(userEvents, expectedOlder);
  const auto count = [&older](const std::string& event) {
    return std::count(older.events.begin(), older.events.end(), event);
  };
  // One pose per calibration attempt: the failed one and the successful one. Each start is matched
  // by an end, heard both as PoseEnd on the older registration and as OutOfPose on the newer.
  EXPECT_EQ(count("old PoseStart Psi 1"), 2);
  EXPECT_EQ(count("old PoseEnd Psi 1"), 2);
  EXPECT_EQ(count("new OutOfPose Psi 1"), 2);
  EXPECT_EQ(count("calibration start 1"), 4);  // old and new registrations, two calibrations
  // The last digit is the success flag: 0 for the failed attempt, 1 for the one that succeeded.
  EXPECT_EQ(count("old CalibrationEnd 1 0"), 1);
  EXPECT_EQ(count("old CalibrationEnd 1 1"), 1);
  // The whole sequence in order. The failure is reported with the POSE status and leads to a
  // second PoseDetected without a second NewUser; the final 0 is XN_CALIBRATION_STATUS_OK.
  const std::vector<std::string> expectedNewer = {
      "new NewUser 1", "new PoseDetected Psi 1",
      "new CalibrationComplete 1 " + std::to_string(XN_CALIBRATION_STATUS_POSE),
      "new PoseDetected Psi 1", "new CalibrationComplete 1 0"};
  EXPECT_EQ(client.events, expectedNewer);
  EXPECT_TRUE(context.Users().empty());
}

TEST(ReplayModuleTest, TheSkeletonCapabilityAnswersLikeAFullProfileTracker) {
  ReplayInstallation installation(kFreeRun);
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  XnChar pose[XN_MAX_NAME_LENGTH] = {};
  ASSERT_EQ(xnGetSkeletonCalibrationPose(context.user, pose), XN_STATUS_OK);
  EXPECT_STREQ(pose, "Psi");
  EXPECT_TRUE(xnNeedPoseForSkeletonCalibration(context.user));
  EXPECT_EQ(xnGetNumberOfPoses(context.user), 1u);
  XnChar name[XN_MAX_NAME_LENGTH] = {};
  XnChar* names[] = {name};
  // In: the number of name buffers offered, which must match the array. One is enough because the
  // generator has just reported a single pose.
  XnUInt32 poses = 1;
  ASSERT_EQ(xnGetAllAvailablePoses(context.user, names, XN_MAX_NAME_LENGTH, &poses), XN_STATUS_OK);
  EXPECT_STREQ(name, "Psi");

  const XnSkeletonJoint available[] = {
      XN_SKEL_HEAD,       XN_SKEL_NECK,       XN_SKEL_TORSO,     XN_SKEL_LEFT_SHOULDER,
      XN_SKEL_LEFT_ELBOW, XN_SKEL_LEFT_HAND,  XN_SKEL_RIGHT_SHOULDER, XN_SKEL_RIGHT_ELBOW,
      XN_SKEL_RIGHT_HAND, XN_SKEL_LEFT_HIP,   XN_SKEL_LEFT_KNEE, XN_SKEL_LEFT_FOOT,
      XN_SKEL_RIGHT_HIP,  XN_SKEL_RIGHT_KNEE, XN_SKEL_RIGHT_FOOT};
  for (XnSkeletonJoint joint : available) EXPECT_TRUE(xnIsJointAvailable(context.user, joint));
  // Joints that OpenNI defines but this generator does not deliver. The full profile is still
  // offered, and stands for the fifteen joints above.
  for (XnSkeletonJoint joint : {XN_SKEL_WAIST, XN_SKEL_LEFT_COLLAR, XN_SKEL_LEFT_WRIST,
                                XN_SKEL_LEFT_FINGERTIP, XN_SKEL_RIGHT_ANKLE}) {
    EXPECT_FALSE(xnIsJointAvailable(context.user, joint));
  }
  EXPECT_TRUE(xnIsProfileAvailable(context.user, XN_SKEL_PROFILE_ALL));

  struct Case {
    XnSkeletonProfile profile;
    XnUInt16 activeJoints;
  };
  // The upper profile has head, neck, torso and three joints for each arm, 3 + 6 = 9; the lower
  // has the torso and three for each leg, 1 + 6 = 7. The torso counts in both, so the two together
  // make 9 + 7 - 1 = 15.
  const Case cases[] = {{XN_SKEL_PROFILE_UPPER, 9}, {XN_SKEL_PROFILE_LOWER, 7},
                        {XN_SKEL_PROFILE_HEAD_HANDS, 3}, {XN_SKEL_PROFILE_NONE, 0},
                        {XN_SKEL_PROFILE_ALL, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    ASSERT_EQ(xnSetSkeletonProfile(context.user, c.profile), XN_STATUS_OK);
    XnSkeletonJoint joints[24];
    // In: the room in the array, which is enough for the fifteen joints of the largest profile.
    // Out: the number of active joints.
    XnUInt16 count = 24;
    ASSERT_EQ(xnEnumerateActiveJoints(context.user, joints, &count), XN_STATUS_OK);
    EXPECT_EQ(count, c.activeJoints);
  }

  // Nobody tracked yet: joints are refused, with nothing in the record.
  XnSkeletonJointTransformation joint;
  // A value that is not zero, so that the check below proves the refused call cleared the record
  // and did not merely leave it alone.
  joint.position.fConfidence = 0.7f;
  EXPECT_EQ(xnGetSkeletonJoint(context.user, 1, XN_SKEL_TORSO, &joint), XN_STATUS_NO_SUCH_USER);
  EXPECT_EQ(joint.position.fConfidence, 0.0f);
  EXPECT_FALSE(xnIsSkeletonTracking(context.user, 1));
}

TEST(ReplayModuleTest, TrackedJointsFollowOpenNIsConventions) {
  ReplayInstallation installation(std::string(kFreeRun) +
                                  "[motion]\nfile = tpose.bvh\n"
                                  "[confidence]\nleft_shoulder.orientation = 0.5\n"
                                  "torso.position = 0.25\n");
  // The file must be in place before the generators are created, since a missing motion file
  // refuses the depth node. The bare name in the settings is looked up in the configuration
  // folder.
  WriteText(installation.ConfigurationDirectory() + "/tpose.bvh", replay::TPoseBvh());
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  Client client;
  // The limit keeps the test from running forever if calibration never succeeds. Joints can be
  // read only once this has returned true.
  ASSERT_TRUE(TrackUser(context, client, 200));

  // A T-pose facing the sensor: every orientation is the identity.
  const XnSkeletonJoint joints[] = {XN_SKEL_HEAD,      XN_SKEL_TORSO,     XN_SKEL_LEFT_SHOULDER,
                                    XN_SKEL_RIGHT_ELBOW, XN_SKEL_LEFT_HIP, XN_SKEL_RIGHT_KNEE};
  for (XnSkeletonJoint joint : joints) {
    SCOPED_TRACE(joint);
    const XnSkeletonJointTransformation t = Joint(context, joint);
    for (int i = 0; i < 9; ++i) {
      // The matrix is stored as nine numbers, so the diagonal is at 0, 4 and 8, the indices
      // divisible by 4.
      EXPECT_NEAR(t.orientation.orientation.elements[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f);
    }
  }
  // Mirror off: the user's left at +X; the head above, about 2 m away; confidences as set.
  const XnSkeletonJointTransformation left = Joint(context, XN_SKEL_LEFT_SHOULDER);
  const XnSkeletonJointTransformation right = Joint(context, XN_SKEL_RIGHT_SHOULDER);
  const XnSkeletonJointTransformation head = Joint(context, XN_SKEL_HEAD);
  const XnSkeletonJointTransformation torso = Joint(context, XN_SKEL_TORSO);
  EXPECT_GT(left.position.position.X, 100.0f);
  EXPECT_LT(right.position.position.X, -100.0f);
  EXPECT_GT(head.position.position.Y, torso.position.position.Y + 300.0f);
  EXPECT_NEAR(torso.position.position.Z, 2000.0f, 1.0f);
  // 0.5 and 0.25 are exact in binary, so equality is sound here. Position and orientation have
  // separate confidences: the setting for the left shoulder's orientation leaves its position at
  // 1.
  EXPECT_EQ(left.orientation.fConfidence, 0.5f);
  EXPECT_EQ(left.position.fConfidence, 1.0f);
  EXPECT_EQ(torso.position.fConfidence, 0.25f);

  // Mirrored, X flips and the orientations stay the identity.
  ASSERT_EQ(xnSetMirror(context.depth, TRUE), XN_STATUS_OK);
  // A fresh frame is needed before the joints are read again, so that they come from data made
  // with the mirror on.
  context.Frames(1);
  const XnSkeletonJointTransformation mirroredLeft = Joint(context, XN_SKEL_LEFT_SHOULDER);
  // The joint keeps its name and only changes side: the left shoulder, at positive X before, now
  // has the same distance at negative X.
  EXPECT_NEAR(mirroredLeft.position.position.X, -left.position.position.X, 1e-3f);
  EXPECT_NEAR(mirroredLeft.orientation.orientation.elements[0], 1.0f, 1e-6f);

  // The profile decides which joints are delivered.
  ASSERT_EQ(xnSetSkeletonProfile(context.user, XN_SKEL_PROFILE_UPPER), XN_STATUS_OK);
  XnSkeletonJointTransformation knee;
  EXPECT_EQ(xnGetSkeletonJoint(context.user, 1, XN_SKEL_LEFT_KNEE, &knee),
            XN_STATUS_JOINT_IS_NOT_ACTIVE);
}

TEST(ReplayModuleTest, TheUserGeneratorClaimsTheCapabilitiesItIsGiven) {
  struct Case {
    const char* capabilities;
    bool skeleton;
    bool pose;
  };
  const Case cases[] = {{"skeleton, pose_detection", true, true},
                        {"skeleton", true, false},
                        {"pose_detection", false, true},
                        {"", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    // The capabilities come from the settings, so each case gets an installation and a context of
    // its own. In the last case the value is left blank and neither capability is claimed.
    ReplayInstallation installation(std::string(kFreeRun) + "[user]\ncapabilities = " +
                                    c.capabilities + "\n");
    Context context;
    ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
    ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
    // XnBool is an integer type; the cast makes it comparable with the bool in the table.
    EXPECT_EQ(static_cast<bool>(xnIsCapabilitySupported(context.user, XN_CAPABILITY_SKELETON)),
              c.skeleton);
    EXPECT_EQ(static_cast<bool>(xnIsCapabilitySupported(context.user, XN_CAPABILITY_POSE_DETECTION)),
              c.pose);
    XnChar pose[XN_MAX_NAME_LENGTH] = {};
    EXPECT_EQ(xnGetSkeletonCalibrationPose(context.user, pose) == XN_STATUS_OK, c.skeleton);
    // No frame has been run, so user 1 does not exist. Being told so proves that the call reached
    // the pose detection capability; without the capability the call must fail in some other way.
    EXPECT_EQ(xnStartPoseDetection(context.user, "Psi", 1) == XN_STATUS_NO_SUCH_USER, c.pose);
  }
}

TEST(ReplayModuleTest, BadSettingsOrMotionRefuseTheNodeWithAMessage) {
  // One way of spoiling the installation, with the status that creating the depth generator must
  // return and a piece of text that must appear in what is written to stderr.
  struct Case {
    const char* name;
    std::string settings;
    std::string motion;  // written to motion.bvh when not empty
    XnStatus expected;
    const char* message;
    // Puts something other than a small file in place, given the configuration folder.
    std::function<void(const std::string&)> prepare = nullptr;
  };
  const auto fifo = [](const char* name) {
    // The inner function keeps only the pointer, which is fine for the string literals passed in
    // the table.
    return [name](const std::string& folder) {
      const std::string path = folder + "/" + name;
      // mkfifo fails if the name is taken, as it is for the settings file. Removing a path that
      // does not exist is no error, so the same helper also serves for the motion and log files.
      std::filesystem::remove(path);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
  };
  const auto folder = [](const char* name) {
    // Does not clear the name first, so it suits only a path where no file exists yet.
    return [name](const std::string& at) { std::filesystem::create_directory(at + "/" + name); };
  };
  const Case cases[] = {
      {"unknown key", "[sensor]\npace = fast\n", "", XN_STATUS_BAD_PARAM,
       "SorvelinReplay.ini: line 2: unknown key 'pace' in [sensor]"},
      {"missing motion file", "[motion]\nfile = nowhere.bvh\n", "", XN_STATUS_CORRUPT_FILE,
       "nowhere.bvh: does not exist"},
      {"broken motion file", "[motion]\nfile = motion.bvh\n", "HIERARCHY\nROOT Hips\n{\n",
       XN_STATUS_CORRUPT_FILE, "motion.bvh: no MOTION section"},
      {"motion without arms", "[motion]\nfile = motion.bvh\n",
       "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 3 Xposition Yposition Zposition\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n0 0 0\n",
       XN_STATUS_CORRUPT_FILE, "no joint for head"},
      {"log in a missing folder", "[sensor]\nlog = /nonexistent/calls.log\n", "",
       XN_STATUS_BAD_PARAM, "/nonexistent/calls.log: the log file cannot be created: its folder does not exist"},
      // Files that are no files are refused at once instead of waiting for a writer.
      {"settings are a FIFO", "", "", XN_STATUS_BAD_PARAM,
       "SorvelinReplay.ini: is a FIFO (named pipe), not a file", fifo("SorvelinReplay.ini")},
      {"settings are a folder", "", "", XN_STATUS_BAD_PARAM,
       "SorvelinReplay.ini: is a folder, not a file",
       [](const std::string& at) {
         // The installation has already written a settings file under this name, so it has to go
         // before a folder can take its place.
         std::filesystem::remove(at + "/SorvelinReplay.ini");
         std::filesystem::create_directory(at + "/SorvelinReplay.ini");
       }},
      {"settings of 2 GiB", "[sensor]\n", "", XN_STATUS_BAD_PARAM,
       "SorvelinReplay.ini: is larger than 1 MiB",
       [](const std::string& at) {
         // 2LL << 30 is 2147483648 bytes, one more than a signed 32-bit integer can hold and far
         // over the 1 MiB limit.
         std::filesystem::resize_file(at + "/SorvelinReplay.ini", 2LL << 30);  // sparse
       }},
      {"motion file is a FIFO", "[motion]\nfile = motion.bvh\n", "", XN_STATUS_CORRUPT_FILE,
       "motion.bvh: is a FIFO (named pipe), not a file", fifo("motion.bvh")},
      {"motion file is a folder", "[motion]\nfile = motion.bvh\n", "", XN_STATUS_CORRUPT_FILE,
       "motion.bvh: is a folder, not a file", folder("motion.bvh")},
      {"motion file is a device", "[motion]\nfile = /dev/zero\n", "", XN_STATUS_CORRUPT_FILE,
       "/dev/zero: is a device, not a file"},
      {"log is a FIFO", "[sensor]\nlog = calls.log\n", "", XN_STATUS_BAD_PARAM,
       "calls.log: the log file is a FIFO (named pipe), not a file", fifo("calls.log")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayInstallation installation(c.settings);
    if (!c.motion.empty()) WriteText(installation.ConfigurationDirectory() + "/motion.bvh", c.motion);
    // Runs after the ordinary files are written, because some cases replace or enlarge them, and
    // before the node is created, which is when the bad input must be noticed.
    if (c.prepare) c.prepare(installation.ConfigurationDirectory());
    Context context;
    // Bad settings do not stop the context from starting; the refusal comes only when a node is
    // created.
    ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
    ::testing::internal::CaptureStderr();
    // Only this call runs while stderr is captured, so the text checked below is what creating the
    // node wrote.
    const XnStatus status = xnCreateDepthGenerator(context.Get(), &context.depth, nullptr, nullptr);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.expected) << xnGetStatusString(status);
    EXPECT_NE(written.find(c.message), std::string::npos) << written;
    EXPECT_NE(written.find("SorvelinReplay: "), std::string::npos) << written;
    // The context survives the refusal.
    EXPECT_NE(xnCreateUserGenerator(context.Get(), &context.user, nullptr, nullptr), XN_STATUS_OK);
  }
}

TEST(ReplayModuleTest, AUserGeneratorOnItsOwnBringsItsDepthGenerator) {
  ReplayInstallation installation(kFreeRun);
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(xnCreateUserGenerator(context.Get(), &context.user, nullptr, nullptr), XN_STATUS_OK);
  XnNodeHandle depth = nullptr;
  ASSERT_EQ(xnFindExistingRefNodeByType(context.Get(), XN_NODE_TYPE_DEPTH, &depth), XN_STATUS_OK);
  // Finding the node added a reference to it, which is given back here.
  xnProductionNodeRelease(depth);
  // And a depth generator made first is the one the user generator builds on.
  Context other;
  ASSERT_EQ(other.CreateGenerators(), XN_STATUS_OK);
  XnNodeInfoList* depths = nullptr;
  ASSERT_EQ(xnEnumerateExistingNodesByType(other.Get(), XN_NODE_TYPE_DEPTH, &depths), XN_STATUS_OK);
  int count = 0;
  // Counts the depth nodes in the context. One means that the user generator took the existing
  // node and did not create another.
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(depths); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    ++count;
  }
  xnNodeInfoListFree(depths);
  EXPECT_EQ(count, 1);
}

TEST(ReplayModuleTest, RealTimePacingDeliversOneFrameAtATime) {
  ReplayInstallation installation("[sensor]\npacing = realtime\n");
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  ASSERT_EQ(xnStartGeneratingAll(context.Get()), XN_STATUS_OK);
  // Starts at zero, so the first frame must already have a number above that.
  XnUInt32 previous = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(xnWaitAndUpdateAll(context.Get()), XN_STATUS_OK);
    const XnUInt32 frame = xnGetFrameID(context.depth);
    // Gaps between the numbers are allowed, but a repeated frame or a step back is not.
    EXPECT_GT(frame, previous);
    EXPECT_EQ(xnGetFrameID(context.user), frame);  // both generators show the same frame
    previous = frame;
  }
}

namespace {

// What a client sees of one frame: its number and time, and hashes of the depth and label maps.
struct SeenFrame {
  XnUInt32 frame = 0;
  XnUInt64 timestamp = 0;
  std::uint64_t depthHash = 0;
  std::uint64_t labelHash = 0;
  // Compares all four members, so two frames differ if the number, the time or either picture
  // does.
  bool operator==(const SeenFrame&) const = default;
};

template <typename Pixel>
std::uint64_t Fnv1a(const Pixel* pixels, std::size_t count) {
  // The 64-bit FNV-1a hash: each byte is mixed in by XOR before the multiplication, and the
  // product wraps around at 64 bits. It works on the raw bytes, so results are comparable only for
  // pixels of the same type and layout, as within this test.
  std::uint64_t hash = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
  for (std::size_t i = 0; i < count * sizeof(Pixel); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// Frames of a free-running scene with two users who come and go, mirrored for a while, then at
// a lower resolution: every case in which a picture drawn ahead could be the wrong one.
std::vector<SeenFrame> WatchFrames(XnUInt64 drawAhead) {
  ReplayInstallation installation(
      "[sensor]\npacing = freerun\n"
      "[user]\nappear = 3f\nlost = 20f\ncycle = 25f\nsecond_user = after\n");
  Context context;
  EXPECT_EQ(context.InitStatus(), XN_STATUS_OK);
  EXPECT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  // Set before generation starts, so that the whole run is made in one way. EXPECT is used
  // throughout because the function returns a value.
  EXPECT_EQ(xnSetIntProperty(context.depth, "Sorvelin.DrawAhead", drawAhead), XN_STATUS_OK);
  EXPECT_EQ(xnStartGeneratingAll(context.Get()), XN_STATUS_OK);
  XnSceneMetaData* scene = xnAllocateSceneMetaData();
  std::vector<SeenFrame> seen;
  for (int i = 0; i < 120; ++i) {
    // Mirrored from step 40 up to step 69. The change falls between two updates, when a picture
    // for the next frame may already have been drawn the other way round.
    if (i == 40 || i == 70) {
      EXPECT_EQ(xnSetMirror(context.depth, i == 40 ? TRUE : FALSE), XN_STATUS_OK);
    }
    if (i == 90) {
      const XnMapOutputMode small{320, 240, 30};
      EXPECT_EQ(xnSetMapOutputMode(context.depth, &small), XN_STATUS_OK);
    }
    EXPECT_EQ(xnWaitAndUpdateAll(context.Get()), XN_STATUS_OK);
    // Read again for each frame because the mode changes at step 90. The maps shrink from 307200
    // to 76800 pixels then, and hashing with the old size would read past their end.
    XnMapOutputMode mode{};
    xnGetMapOutputMode(context.depth, &mode);
    const std::size_t pixels = std::size_t{mode.nXRes} * mode.nYRes;
    // User 0 asks for the labels of all users, so the hash covers both of them.
    EXPECT_EQ(xnGetUserPixels(context.user, 0, scene), XN_STATUS_OK);
    seen.push_back({xnGetFrameID(context.depth), xnGetTimestamp(context.depth),
                    Fnv1a(xnGetDepthMap(context.depth), pixels), Fnv1a(scene->pData, pixels)});
  }
  xnFreeSceneMetaData(scene);
  return seen;
}

}  // namespace

TEST(ReplayModuleTest, DrawingAheadShowsTheSameFramesAtTheSameTimes) {
  const std::vector<SeenFrame> ahead = WatchFrames(1);
  const std::vector<SeenFrame> plain = WatchFrames(0);
  // Must hold before the loop, which indexes both lists by the length of one.
  ASSERT_EQ(ahead.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(ahead[i], plain[i]) << "frame " << i;
  }
  // The scene changed: users came and went, and the mirror and the mode changed the pictures.
  std::vector<std::uint64_t> depths;
  for (const SeenFrame& frame : plain) depths.push_back(frame.depthHash);
  // std::unique merges only neighbours that are equal, so the hashes are sorted first. More than
  // 60 different pictures out of 120 show that the comparison above was not between two runs of a
  // still scene.
  std::sort(depths.begin(), depths.end());
  EXPECT_GT(std::unique(depths.begin(), depths.end()) - depths.begin(), 60);
}

TEST(ReplayModuleTest, TheDrawAheadPropertyTakesZeroOrOne) {
  ReplayInstallation installation(kFreeRun);
  Context context;
  ASSERT_EQ(context.InitStatus(), XN_STATUS_OK);
  ASSERT_EQ(context.CreateGenerators(), XN_STATUS_OK);
  // Neither 0 nor 1, so the check below shows that the call really wrote the default, which is 1.
  XnUInt64 value = 7;
  EXPECT_EQ(xnGetIntProperty(context.depth, "Sorvelin.DrawAhead", &value), XN_STATUS_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(xnSetIntProperty(context.depth, "Sorvelin.DrawAhead", 0), XN_STATUS_OK);
  EXPECT_EQ(xnGetIntProperty(context.depth, "Sorvelin.DrawAhead", &value), XN_STATUS_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(xnSetIntProperty(context.depth, "Sorvelin.DrawAhead", 2), XN_STATUS_BAD_PARAM);
  // For a name the generator does not know, any status but OK will do.
  EXPECT_NE(xnSetIntProperty(context.depth, "Sorvelin.NoSuchThing", 1), XN_STATUS_OK);
}
