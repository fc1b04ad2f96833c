#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/SingleInstance.h"

TEST(SingleInstanceTest, SecondClaimInTheSameSessionIsRefused) {
  const std::string runtime = ::testing::TempDir() + "single_instance_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + runtime).c_str()), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  ASSERT_EQ(ClaimSingleInstance("Sorvelin!"), InstanceClaim::First);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(ClaimSingleInstance("Sorvelin!") == InstanceClaim::AlreadyRunning ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Another user session (another runtime folder) is not affected.
  const std::string other = runtime + "_other";
  ASSERT_EQ(system(("mkdir -p " + other).c_str()), 0);
  setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
  EXPECT_EQ(ClaimSingleInstance("Sorvelin!"), InstanceClaim::First);
}
