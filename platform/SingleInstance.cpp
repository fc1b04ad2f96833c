#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int heldLock = -1;

// A forked child (the message box's process, say) must not keep the lock alive after the
// program has ended.
void DropLockInChild() {
  if (heldLock >= 0) ::close(heldLock);
  heldLock = -1;
}

// A folder only this user can write to: owned by the user, no write for group or others.
bool IsPrivateFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool UsableRuntimeFolder(std::string& folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  struct stat info {};
  if (::stat(runtime, &info) != 0 || !IsPrivateFolder(info)) return false;
  folder = runtime;
  return true;
}

// <temporary folder>/Sorvelin-<uid>, made when missing; refused when someone else made it.
bool OwnTemporaryFolder(std::string& folder, std::string& reason) {
  const char* temp = std::getenv("TMPDIR");
  folder = (temp != nullptr && temp[0] != '\0') ? temp : "/tmp";
  folder += "/Sorvelin-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid()) {
    reason = folder + " is not a folder of this user's own";
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    reason = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

InstanceClaim Unavailable(std::string* reason, const std::string& why) {
  if (reason != nullptr) *reason = why;
  return InstanceClaim::Unavailable;
}

}  // namespace

InstanceClaim ClaimSingleInstance(std::string_view name, std::string* reason) {
  std::string folder;
  std::string why;
  if (!UsableRuntimeFolder(folder) && !OwnTemporaryFolder(folder, why)) {
    return Unavailable(reason, why);
  }
  const std::string path = folder + "/" + std::string(name) + ".lock";
  const int descriptor =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (descriptor < 0) return Unavailable(reason, path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Unavailable(reason, path + " is not a file");
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    // Deliberately left open: the lock lives as long as the process.
    heldLock = descriptor;
    static const bool registered = ::pthread_atfork(nullptr, nullptr, DropLockInChild) == 0;
    (void)registered;
    return InstanceClaim::First;
  }
  const int error = errno;
  ::close(descriptor);
  if (error == EWOULDBLOCK) return InstanceClaim::AlreadyRunning;
  return Unavailable(reason, path + ": " + std::strerror(error));
}
