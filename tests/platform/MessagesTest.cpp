/*
 * Drives an offscreen window through the message layer and checks which messages reach its
 * procedure, in what order, and when a quit is posted. The procedure logs into the shared vector
 * received, so tests that compare that list clear it first. The fixture makes a hidden window for
 * each test and drains the queue, after which the tests send or dispatch messages, or push SDL
 * events, and look at the log and at what PeekMessage returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/Messages.h"
#include "platform/Window.h"

#include <SDL.h>

namespace {

std::vector<std::uint32_t> received;

// Logs before handing on to DefWindowProc, so a message sent while another is being handled is
// listed after it, as WM_DESTROY is after WM_CLOSE.
LRESULT RecordingProcedure(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  received.push_back(message);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(window, message, wParam, lParam);
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    received.clear();
    WindowOptions options;
    options.visible = false;
    options.maximized = false;
    options.procedure = RecordingProcedure;
    window = Window::Create(options);
    ASSERT_NE(window, nullptr);
    // Events left over from making the window would otherwise turn up in a test's own PeekMessage
    // calls.
    DrainEvents();
  }

  void TearDown() override {
    window.reset();
    ShutdownWindowSystem();
  }

  // Takes everything pending except a quit, which is returned.
  bool DrainEvents() {
    Message message;
    while (PeekMessage(message)) {
      // The quit is not dispatched, and anything queued behind it stays there.
      if (message.message == WM_QUIT) return true;
      DispatchMessage(message);
    }
    return false;
  }

  std::unique_ptr<Window> window;
};

}  // namespace

TEST_F(MessagesTest, CloseDestroysTheWindowAndPostsQuit) {
  received.clear();
  SendMessage(window.get(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(window->IsDestroyed());
  EXPECT_EQ(received, (std::vector<std::uint32_t>{WM_CLOSE, WM_DESTROY}));
  EXPECT_TRUE(DrainEvents());
  // A destroyed window receives nothing more.
  EXPECT_EQ(SendMessage(window.get(), WM_SIZE, 0, 0), 0);
  EXPECT_EQ(received.size(), 2u);
}

TEST_F(MessagesTest, AgreedSessionEndClosesTheWindow) {
  received.clear();
  // One dispatch runs the whole chain: the agreed query is followed by WM_ENDSESSION and
  // WM_DESTROY before DispatchMessage returns 1.
  Message query{window.get(), WM_QUERYENDSESSION, 0, 0};
  EXPECT_EQ(DispatchMessage(query), 1);
  EXPECT_EQ(received, (std::vector<std::uint32_t>{WM_QUERYENDSESSION, WM_ENDSESSION, WM_DESTROY}));
  EXPECT_TRUE(window->IsDestroyed());
  EXPECT_TRUE(DrainEvents());
}

TEST_F(MessagesTest, SessionQuitArrivesAsQueryEndSession) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  Message message;
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.message, WM_QUERYENDSESSION);
  EXPECT_EQ(message.window, window.get());
}

TEST_F(MessagesTest, NothingPendingMeansNoMessage) {
  Message message;
  EXPECT_FALSE(PeekMessage(message));
}

// The size changes of a window's making reach its procedure before Create returns (here the
// offscreen display's usable area, which a window asked to start maximised is given); other
// pending events stay queued for the loop.
TEST_F(MessagesTest, CreationSendsItsSizeMessagesAndLeavesTheRestQueued) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  received.clear();
  WindowOptions options;
  options.width = 320;
  options.height = 240;
  options.visible = false;
  options.maximized = true;
  options.procedure = RecordingProcedure;
  std::unique_ptr<Window> second = Window::Create(options);
  ASSERT_NE(second, nullptr);
  // The fixture's window shares this procedure, so a stray message to either window would show up
  // here.
  EXPECT_EQ(received, (std::vector<std::uint32_t>{WM_SIZE}));

  Message message;
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.message, WM_QUERYENDSESSION);
  bool sizedAgain = false;
  while (PeekMessage(message) && message.message != WM_QUIT) {
    sizedAgain |= message.message == WM_SIZE && message.window == second.get();
  }
  EXPECT_FALSE(sizedAgain);
}
