// Start-up and teardown in process: the Application's objects after each way start-up can end,
// and the window procedure's handling of the session's end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "render/Device.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"
#include "tests/app/ReleaseLog.h"
#include "tracking/SensorSession.h"
#include "tests/support/ModelFixtures.h"

namespace fs = std::filesystem;

namespace {

bool SensorSessionOpen() { return GetSensorSession().context != nullptr; }

fs::path ProductFolder() {
  TextBuffer executable;
  EXPECT_EQ(GetExecutablePath(executable), S_OK);
  return fs::path(ToUtf8(View(executable))).parent_path() / "Sorvelin";
}

ModelFileContent ModelWithoutRightKnee() {
  ModelFileContent content = SmallModel();
  for (ModelFileBone& bone : content.bones) {
    if (bone.name == u"XN_SKEL_RIGHT_KNEE") bone.name = u"XN_SKEL_RIGHT_KNEE_";
  }
  return content;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("OPEN_NI_INSTALL_PATH", SORVELIN_TEST_OPENNI, 1);
    folder = ProductFolder();
    fs::remove_all(folder);
    fs::create_directories(folder);

    WindowOptions options;
    options.width = 640;
    options.height = 480;
    options.maximized = false;
    options.visible = false;
    options.procedure = MainWindowProc;
    window = Window::Create(options);
    ASSERT_NE(window, nullptr);
    mainWindow = window.get();
    theApplication = new Application();
  }

  void TearDown() override {
    if (theApplication != nullptr) DestroyApplication(theApplication);
    theApplication = nullptr;
    mainWindow = nullptr;
    window.reset();
    ShutdownWindowSystem();
    fs::remove_all(folder);
  }

  void WriteModel(const std::string& name, const ModelFileContent& content) {
    std::string error;
    ASSERT_TRUE(WriteModelFile(content, (folder / name).string(), error)) << error;
  }

  void WriteConfiguration(const std::string& back) {
    std::ofstream(folder / "Sorvelin.ini") << "[VELKOSTRANDI_FILE_NAME]\nCENTER=center.vel\n"
                                              "LEFT=left.vel\nRIGHT=right.vel\n"
                                              "[IMAGE_FILE_NAME]\nBACK="
                                           << back << "\n";
  }

  void WriteAllContent() {
    WriteModel("center.vel", SmallModel(0x100C));
    WriteModel("left.vel", SmallModel(0x101C));
    WriteModel("right.vel", SmallModel(0x110C));
    const std::uint8_t grey[4] = {90, 90, 90, 255};
    ASSERT_TRUE(WritePng(folder / "back.png", 800, 600, grey));
    WriteConfiguration("back.png");
  }

  fs::path folder;
  std::unique_ptr<Window> window;
};

}  // namespace

TEST_F(StartupTest, CompleteContentBuildsEverything) {
  WriteAllContent();
  ASSERT_EQ(InitializeApplication(), S_OK);
  Application& application = *theApplication;
  EXPECT_NE(application.device, nullptr);
  EXPECT_NE(application.skinEffect, nullptr);
  for (const auto* model : {application.centerModel.get(), application.leftModel.get(),
                            application.rightModel.get()}) {
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->mesh, nullptr);
  }
  EXPECT_NE(application.rightJoints.rightKnee, nullptr);
  ASSERT_NE(application.statusTexture, nullptr);
  EXPECT_EQ(application.statusTexture->Width(), 256);
  // The background keeps its own size: no rounding to powers of two.
  EXPECT_EQ(application.backgroundWidth, 800);
  EXPECT_EQ(application.backgroundHeight, 600);
}

TEST_F(StartupTest, NoConfigurationFailsAtTheCenterModel) {
  EXPECT_EQ(InitializeApplication(), E_UNEXPECTED);
  Application& application = *theApplication;
  EXPECT_NE(application.device, nullptr);
  EXPECT_NE(application.skinEffect, nullptr);
  ASSERT_NE(application.centerModel, nullptr);
  EXPECT_EQ(application.centerModel->mesh, nullptr);  // created, left empty by the failed load
  EXPECT_EQ(application.leftModel, nullptr);
  EXPECT_EQ(application.rightModel, nullptr);
  EXPECT_EQ(application.statusTexture, nullptr);
  EXPECT_EQ(application.backgroundTexture, nullptr);
}

TEST_F(StartupTest, NoSensorFailsBeforeAnyGraphicsObject) {
  WriteAllContent();
  // An OpenNI installation without any module: no depth generator can be had.
  const fs::path openni = folder / "no-sensor";
  fs::create_directories(openni / "var/lib/ni");
  std::ofstream(openni / "var/lib/ni/modules.xml") << "<Modules>\n</Modules>\n";
  setenv("OPEN_NI_INSTALL_PATH", openni.c_str(), 1);

  EXPECT_EQ(InitializeApplication(), E_UNEXPECTED);
  EXPECT_EQ(theApplication->device, nullptr);
  EXPECT_EQ(theApplication->skinEffect, nullptr);
  EXPECT_EQ(theApplication->centerModel, nullptr);
}

TEST_F(StartupTest, LeftModelWithoutAJointBoneStopsBeforeTheRightModel) {
  WriteAllContent();
  WriteModel("left.vel", ModelWithoutRightKnee());
  EXPECT_EQ(InitializeApplication(), E_UNEXPECTED);
  Application& application = *theApplication;
  ASSERT_NE(application.centerModel, nullptr);
  EXPECT_NE(application.centerModel->mesh, nullptr);
  ASSERT_NE(application.leftModel, nullptr);
  EXPECT_NE(application.leftModel->mesh, nullptr);  // loaded; only its map is incomplete
  EXPECT_EQ(application.leftJoints.rightKnee, nullptr);
  EXPECT_NE(application.leftJoints.leftKnee, nullptr);
  EXPECT_EQ(application.rightModel, nullptr);
}

TEST_F(StartupTest, MissingBackgroundFailsAfterTheStatusTexture) {
  WriteAllContent();
  WriteConfiguration("missing.png");
  EXPECT_EQ(InitializeApplication(), E_UNEXPECTED);
  EXPECT_NE(theApplication->rightModel, nullptr);
  EXPECT_NE(theApplication->statusTexture, nullptr);
  EXPECT_EQ(theApplication->backgroundTexture, nullptr);
}

// A configuration that is there but cannot be read whole fails start-up at once, before the
// sensor or any graphics object, and without waiting on it.
TEST_F(StartupTest, AnUnreadableConfigurationFailsFirst) {
  const fs::path configuration = folder / "Sorvelin.ini";
  const struct {
    const char* name;
    void (*make)(const fs::path&);
  } cases[] = {
      {"a directory", [](const fs::path& path) { fs::create_directory(path); }},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link to an endless device",
       [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllContent();
    fs::remove(configuration);
    c.make(configuration);
    EXPECT_EQ(InitializeApplication(), E_UNEXPECTED);
    EXPECT_EQ(GetSensorSession().context, nullptr);
    EXPECT_EQ(theApplication->device, nullptr);
    fs::remove(configuration);
  }
}

// A driver that runs out of memory fails the start with the device's error, whether at the back
// buffer or while the content goes to the device; teardown then releases what exists.
TEST_F(StartupTest, ADeviceWithoutMemoryForTheContentFailsTheStart) {
  WriteAllContent();
  struct Case {
    const char* name;
    int failingAllocation;
    bool effectMade;
  };
  const Case cases[] = {
      {"the back buffer", 1, false},
      {"the centre model's mesh", 2, true},
      {"a texture", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (theApplication == nullptr) theApplication = new Application();
    Device::FaultsOfNextDevice().failAllocation = c.failingAllocation;
    EXPECT_EQ(InitializeApplication(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(theApplication->skinEffect != nullptr, c.effectMade);
    if (c.effectMade) {
      EXPECT_NE(theApplication->rightModel, nullptr);
      EXPECT_NE(theApplication->backgroundTexture, nullptr);
    }
    DestroyApplication(theApplication);
    theApplication = nullptr;
  }
}

TEST_F(StartupTest, SessionEndLeavesAWindowThatDrawsNothingAndClosesLater) {
  WriteAllContent();
  ASSERT_EQ(InitializeApplication(), S_OK);
  ASSERT_TRUE(RunLoopIteration());

  // The session end is agreed to; here it is then cancelled, so the window stays.
  EXPECT_EQ(MainWindowProc(mainWindow, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(theApplication, nullptr);
  EXPECT_FALSE(mainWindow->IsDestroyed());

  // Idle ticks and resizes find no Application and do nothing.
  EXPECT_EQ(MainWindowProc(mainWindow, WM_SIZE, SIZE_RESTORED, 0), 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(RunLoopIteration());

  // A later close works normally, with nothing left to destroy.
  SendMessage(mainWindow, WM_CLOSE, 0, 0);
  EXPECT_TRUE(mainWindow->IsDestroyed());
  bool quit = false;
  for (int i = 0; i < 100 && !quit; ++i) quit = !RunLoopIteration();
  EXPECT_TRUE(quit);
}

// Teardown frees the textures, the models, the effect and the device in that order, all while the
// sensor session is still open, and the record only after the session is closed.
TEST_F(StartupTest, TeardownReleasesInOrderAndClosesTheSessionLast) {
  WriteAllContent();
  ASSERT_EQ(InitializeApplication(), S_OK);
  Application* application = theApplication;
  theApplication = nullptr;
  const void* const expected[] = {
      application->statusTexture.get(), application->backgroundTexture.get(),
      application->centerModel.get(),   application->leftModel.get(),
      application->rightModel.get(),    application->skinEffect.get(),
      application->device.get(),        application};
  release_log::Watch({expected[0], expected[1], expected[2], expected[3], expected[4],
                      expected[5], expected[6], expected[7]},
                     SensorSessionOpen);
  DestroyApplication(application);

  const std::vector<release_log::Release> released = release_log::Released();
  ASSERT_EQ(released.size(), std::size(expected));
  for (std::size_t i = 0; i < released.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(released[i].block, expected[i]);
    EXPECT_EQ(released[i].probe, i + 1 < released.size());  // open until the record goes
  }
  EXPECT_FALSE(SensorSessionOpen());
}

// After a failed start teardown releases what was made and closes the session, also when the
// session itself did not open completely.
TEST_F(StartupTest, TeardownAfterAFailedStartClosesTheSession) {
  const struct {
    const char* name;
    bool content;
    bool sensor;
  } cases[] = {
      {"no configuration: fails at the centre model", false, true},
      {"no depth generator: fails in the sensor session", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) WriteAllContent();
    if (!c.sensor) {
      const fs::path openni = folder / "no-sensor";
      fs::create_directories(openni / "var/lib/ni");
      std::ofstream(openni / "var/lib/ni/modules.xml") << "<Modules>\n</Modules>\n";
      setenv("OPEN_NI_INSTALL_PATH", openni.c_str(), 1);
    }
    if (theApplication == nullptr) theApplication = new Application();
    ASSERT_NE(InitializeApplication(), S_OK);
    EXPECT_TRUE(SensorSessionOpen());  // xnInit succeeded in both
    Application* application = theApplication;
    theApplication = nullptr;
    const void* centerModel = application->centerModel.get();
    release_log::Watch({centerModel, application->skinEffect.get(), application->device.get(),
                        application},
                       SensorSessionOpen);
    DestroyApplication(application);
    EXPECT_FALSE(SensorSessionOpen());
    const std::vector<release_log::Release> released = release_log::Released();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.back().block, static_cast<const void*>(application));
    EXPECT_FALSE(released.back().probe);
    EXPECT_EQ(released.size(), c.sensor ? 4u : 1u);  // without a sensor nothing else was made
    setenv("OPEN_NI_INSTALL_PATH", SORVELIN_TEST_OPENNI, 1);
  }
}

// Each asset path is the executable's folder, the product folder and the value, joined with a
// separator each: the base already ends in one, so two follow each other there. An empty value
// names the product folder itself.
TEST_F(StartupTest, AssetPathsJoinTheValuesToTheProductFolder) {
  TextBuffer executable;
  ASSERT_EQ(GetExecutablePath(executable), S_OK);
  const std::u16string base = ToUtf16(fs::path(ToUtf8(View(executable))).parent_path().string()) +
                              u"/";
  const std::u16string productFolder = base + u"/Sorvelin/";
  const struct {
    const char* name;
    const char* configuration;  // none: no file
    std::u16string center, left, right, back;
  } cases[] = {
      {"no configuration", nullptr, u"", u"", u"", u""},
      {"values", "[VELKOSTRANDI_FILE_NAME]\nCENTER=c.vks\nLEFT=sub/l.vks\nRIGHT=\n"
                 "[IMAGE_FILE_NAME]\nBACK=back.png\n",
       u"c.vks", u"sub/l.vks", u"", u"back.png"},
      {"a key missing", "[VELKOSTRANDI_FILE_NAME]\nLEFT=l.vks\n", u"", u"l.vks", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "Sorvelin.ini");
    if (c.configuration != nullptr) std::ofstream(folder / "Sorvelin.ini") << c.configuration;
    AssetPaths paths;
    ASSERT_EQ(ResolveAssetPaths(paths), S_OK);
    EXPECT_EQ(View(paths.center), productFolder + c.center);
    EXPECT_EQ(View(paths.left), productFolder + c.left);
    EXPECT_EQ(View(paths.right), productFolder + c.right);
    EXPECT_EQ(View(paths.back), productFolder + c.back);
  }
}
