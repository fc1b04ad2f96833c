/*
 * Defines open(), ioctl(), stat() and fstat() with C linkage, so the dynamic linker binds callers
 * to them ahead of the C library's. stat() and open() recognise the fake by its path; open() also
 * records the descriptor by which ioctl() and fstat() then know it, so those two answer only after
 * an open() that succeeded. One mutex guards the shared state and is released before an unmatched
 * call is forwarded.
 */
#include "tests/camera/FakeCameraDevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace camera::testing {
namespace {

std::mutex guard;
FakeCamera fake;
int fakeDescriptor = -1;  // the descriptor open() last gave for the fake's path
bool fakeOpened = false;

// What stat() and fstat() say of the fake's node.
void DescribeNode(struct stat* status) {
  *status = {};
  status->st_mode = S_IFCHR | 0660;
  status->st_rdev = makedev(fake.major, 7);
}

template <typename Function>
Function* Next(const char* name) {
  // RTLD_NEXT searches only the objects loaded after this one, so the wrapper gets the C library's
  // function and not itself, which would recurse without end.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

int Fail(int code) {
  errno = code;
  return -1;
}

// Reads the fake without locking, so the caller must hold the guard.
int Answer(unsigned long request, void* argument) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* capability = static_cast<v4l2_capability*>(argument);
      *capability = {};
      capability->capabilities = fake.capabilities;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* description = static_cast<v4l2_fmtdesc*>(argument);
      // EINVAL is how V4L2 ends the list: with one format, index 0 is answered and index 1 fails.
      if (description->index >= fake.formats.size()) return Fail(EINVAL);
      description->pixelformat = fake.formats[description->index];
      return 0;
    }
    case VIDIOC_REQBUFS:
      // EBUSY here plays a camera that opens but is already streaming elsewhere.
      return fake.bufferError != 0 ? Fail(fake.bufferError) : 0;
    default:
      return Fail(ENOTTY);
  }
}

}  // namespace

void SetFakeCamera(const FakeCamera& camera) {
  const std::lock_guard<std::mutex> lock(guard);
  fake = camera;
  // A descriptor from an earlier fake goes to the C library again.
  fakeDescriptor = -1;
  fakeOpened = false;
}

bool FakeCameraWasOpened() {
  const std::lock_guard<std::mutex> lock(guard);
  return fakeOpened;
}

}  // namespace camera::testing

using camera::testing::fake;
using camera::testing::fakeDescriptor;
using camera::testing::fakeOpened;
using camera::testing::guard;

extern "C" int open(const char* path, int flags, ...) {
  static auto* const next = camera::testing::Next<int(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!fake.path.empty() && fake.path == path) {
      // Set before the error is considered, so a refused open() counts as opened too.
      fakeOpened = true;
      if (fake.openError != 0) return camera::testing::Fail(fake.openError);
      fakeDescriptor = next("/dev/null", flags & ~O_CREAT, 0);
      return fakeDescriptor;
    }
  }
  return next(path, flags, mode);
}

extern "C" int ioctl(int descriptor, unsigned long request, ...) noexcept {
  static auto* const next = camera::testing::Next<int(int, unsigned long, ...)>("ioctl");
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  {
    const std::lock_guard<std::mutex> lock(guard);
    // Without the sign test, a call on descriptor -1 would match the -1 that means none is open.
    if (descriptor >= 0 && descriptor == fakeDescriptor) return camera::testing::Answer(request, argument);
  }
  return next(descriptor, request, argument);
}

extern "C" int stat(const char* path, struct stat* status) noexcept {
  static auto* const next = camera::testing::Next<int(const char*, struct stat*)>("stat");
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!fake.path.empty() && fake.path == path) {
      camera::testing::DescribeNode(status);
      return 0;
    }
  }
  return next(path, status);
}

extern "C" int fstat(int descriptor, struct stat* status) noexcept {
  static auto* const next = camera::testing::Next<int(int, struct stat*)>("fstat");
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (descriptor >= 0 && descriptor == fakeDescriptor) {
      camera::testing::DescribeNode(status);
      return 0;
    }
  }
  return next(descriptor, status);
}
