#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageBoxSignals.h"

namespace {

constexpr int kWentOn = 42;

// In a process of its own: the signal comes while the box is being set up, before its process is
// forked. Ends with kWentOn when this process went on and the box's process ended at once with 0.
[[noreturn]] void SignalBeforeTheBoxProcess(int signal) {
  bool boxEnded = false;
  {
    const MessageBoxSignals signals;
    ::raise(signal);
    const pid_t box = ::fork();
    if (box == 0) ::_exit(3);  // the box would be shown here
    int status = 0;
    boxEnded = signals.Signalled() && box > 0 && ::waitpid(box, &status, 0) == box &&
               WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ::_exit(boxEnded ? kWentOn : 1);
}

}  // namespace

// The program is not ended from the signal handler: it goes on to its own end (teardown, the
// sensor's shutdown), and the box's process, forked after, ends without showing anything.
TEST(MessageBoxSignalsTest, ASignalBeforeTheBoxProcessEndsThatProcessNotTheProgram) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) SignalBeforeTheBoxProcess(signal);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kWentOn) << status;
  }
}
