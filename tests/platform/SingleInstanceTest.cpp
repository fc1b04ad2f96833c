/*
 * Checks that a name can be claimed once per user session and that the lock file ends up in a
 * folder only the user can write. The environment variables XDG_RUNTIME_DIR and TMPDIR steer where
 * ClaimSingleInstance puts its lock, so they are set before each claim. Forked children play the
 * second process and answer through their exit status. LockPlaces gives each table case a fresh
 * folder tree.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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
    // _exit ends the child here, so it neither runs the rest of the test nor the exit handlers
    // copied from the parent. Status 0 means the claim was refused as expected.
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

namespace {

// A folder of the test's own, for TMPDIR and runtime folders; the variables are put back after.
class LockPlaces {
 public:
  LockPlaces() : root_(::testing::TempDir() + "lock_places_" + std::to_string(getpid())) {
    std::filesystem::create_directories(root_ + "/tmp");
    // The old values must be read before setenv below replaces TMPDIR, or the destructor would put
    // back the test's own folder.
    Remember("XDG_RUNTIME_DIR", runtime_);
    Remember("TMPDIR", temp_);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  }
  ~LockPlaces() {
    Restore("XDG_RUNTIME_DIR", runtime_);
    Restore("TMPDIR", temp_);
    std::filesystem::remove_all(root_);
  }
  // Permissions are set in a separate step because the umask cuts down the mode of a newly created
  // folder, so perms::all would not come out open to everyone.
  std::string Folder(const std::string& name, std::filesystem::perms perms) const {
    const std::string folder = root_ + "/" + name;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, perms);
    return folder;
  }
  std::string OwnTemporaryFolder() const {
    return root_ + "/tmp/Sorvelin-" + std::to_string(getuid());
  }

 private:
  static void Remember(const char* name, std::optional<std::string>& value) {
    // An unset variable leaves value empty, and Restore then unsets it again instead of setting it
    // to an empty string.
    if (const char* set = std::getenv(name)) value = set;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string root_;
  std::optional<std::string> runtime_, temp_;
};

// The open descriptors of this process that lead to path.
int DescriptorsOf(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With the error_code overload, a link that cannot be read gives an empty path instead of an
    // exception. The link text must equal path exactly, so a path that itself goes through a
    // symlink would not be counted.
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

}  // namespace

TEST(SingleInstanceTest, TheLockLivesInAFolderOnlyThisUserCanWrite) {
  using std::filesystem::perms;
  // lockFile is null in the cases that must fail; the loop moves on before it would call it.
  struct Case {
    const char* name;
    std::function<void(const LockPlaces&)> setUp;
    InstanceClaim claim;
    std::function<std::string(const LockPlaces&)> lockFile;  // where it must be
  };
  const Case cases[] = {
      {"no runtime folder: a folder of the user's own in the temporary folder",
       [](const LockPlaces&) { unsetenv("XDG_RUNTIME_DIR"); }, InstanceClaim::First,
       [](const LockPlaces& places) { return places.OwnTemporaryFolder() + "/one.lock"; }},
      {"a runtime folder anyone may write is not used",
       [](const LockPlaces& places) {
         setenv("XDG_RUNTIME_DIR", places.Folder("open", perms::all).c_str(), 1);
       },
       InstanceClaim::First,
       [](const LockPlaces& places) { return places.OwnTemporaryFolder() + "/one.lock"; }},
      {"the temporary folder's one made by another user is refused",
       [](const LockPlaces& places) {
         unsetenv("XDG_RUNTIME_DIR");
         // The folder is made in advance and given to uid 65534, so the claim finds the name it
         // would use already there under another owner.
         std::filesystem::create_directories(places.OwnTemporaryFolder());
         ASSERT_EQ(::chown(places.OwnTemporaryFolder().c_str(), 65534, 65534), 0);
       },
       InstanceClaim::Unavailable, nullptr},
      {"a folder where the lock file should be",
       [](const LockPlaces& places) {
         const std::string runtime = places.Folder("runtime", perms::owner_all);
         setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
         std::filesystem::create_directory(runtime + "/one.lock");
       },
       InstanceClaim::Unavailable, nullptr},
  };
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew on each pass: its destructor deletes the lock file with the folders, so the next
    // case can claim the same name again and get First.
    const LockPlaces places;
    c.setUp(places);
    std::string reason;
    EXPECT_EQ(ClaimSingleInstance("one", &reason), c.claim);
    if (c.claim == InstanceClaim::Unavailable) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    const std::string lock = c.lockFile(places);
    EXPECT_TRUE(std::filesystem::is_regular_file(lock));
    // Both cases that get this far lock in the user's temporary folder, so its mode is checked
    // directly: 0700.
    EXPECT_EQ(std::filesystem::status(places.OwnTemporaryFolder()).permissions() & perms::mask,
              perms::owner_all);
    // A forked child does not hold the lock.
    EXPECT_EQ(DescriptorsOf(lock), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A fork normally copies open descriptors, so the lock's must be gone by the time the child
    // counts. The count is the exit status, and 0 is the pass.
    if (child == 0) _exit(DescriptorsOf(lock));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}
