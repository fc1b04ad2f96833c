#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string LockPath(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    return std::string(runtime) + "/" + std::string(name) + ".lock";
  }
  const char* temp = std::getenv("TMPDIR");
  const std::string folder = (temp != nullptr && temp[0] != '\0') ? temp : "/tmp";
  return folder + "/" + std::string(name) + "-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace

InstanceClaim ClaimSingleInstance(std::string_view name) {
  const std::string path = LockPath(name);
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return InstanceClaim::Unavailable;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    // Deliberately left open: the lock lives as long as the process.
    return InstanceClaim::First;
  }
  const int error = errno;
  ::close(descriptor);
  return error == EWOULDBLOCK ? InstanceClaim::AlreadyRunning : InstanceClaim::Unavailable;
}
