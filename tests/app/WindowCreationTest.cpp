// The main window as the program makes it, on a real X server without a window manager (which
// then sizes the window itself): the size changes of its creation do not reset the device, a
// later one does. Runs on the bundled content beside the executable and the replay sensor.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "platform/Window.h"
#include "render/Device.h"
#include "render/GraphicsDevice.h"

namespace {

class WindowCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OPEN_NI_INSTALL_PATH", SORVELIN_TEST_OPENNI, 1);
    window = CreateMainWindow();
    ASSERT_NE(window, nullptr);
    mainWindow = window.get();
    theApplication = new Application();
    ASSERT_EQ(InitializeApplication(), S_OK);
  }

  void TearDown() override {
    if (theApplication != nullptr) DestroyApplication(theApplication);
    theApplication = nullptr;
    mainWindow = nullptr;
    window.reset();
    ShutdownWindowSystem();
  }

  Device& device() { return *theApplication->device->d3dDevice; }

  // Runs the loop until the device has presented count frames in all.
  void RunUntilPresented(std::uint64_t count) {
    for (int i = 0; i < 100000 && device().PresentCount() < count; ++i) {
      ASSERT_TRUE(RunLoopIteration());
    }
    ASSERT_EQ(device().PresentCount(), count);
  }

  std::unique_ptr<Window> window;
};

}  // namespace

TEST_F(WindowCreationTest, NoResetBeforeTheFirstFrameALaterResizeResets) {
  int width = 0;
  int height = 0;
  window->GetClientSize(width, height);
  EXPECT_EQ(device().BackBufferWidth(), static_cast<std::uint32_t>(width));
  EXPECT_EQ(device().BackBufferHeight(), static_cast<std::uint32_t>(height));
  EXPECT_GT(width, 1024);  // it took the screen, as the window manager would have it

  RunUntilPresented(1);
  EXPECT_EQ(device().ResetCount(), 0u);

  SDL_SetWindowSize(window->sdl(), 800, 600);  // as a window manager that maximises late
  RunUntilPresented(2);
  EXPECT_EQ(device().ResetCount(), 1u);
  EXPECT_EQ(device().BackBufferWidth(), 800u);
  EXPECT_EQ(device().BackBufferHeight(), 600u);
}
