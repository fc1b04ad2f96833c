#pragma once
// A V4L2 camera that is not there: this test executable's own stat(), open(), fstat() and ioctl()
// answer for one path as a camera's node and driver would, and pass every other call on to the C
// library. The descriptor behind it is /dev/null's.
#include <cstdint>
#include <string>
#include <vector>

namespace camera::testing {

struct FakeCamera {
  std::string path;               // empty: no fake, every call passes through
  int openError = 0;              // errno of open(), 0: it opens
  std::uint32_t capabilities = 0;  // what VIDIOC_QUERYCAP reports
  std::vector<std::uint32_t> formats;  // what VIDIOC_ENUM_FMT lists
  int bufferError = 0;            // errno of VIDIOC_REQBUFS, 0: it grants them
  unsigned int major = 81;        // the character device's major number, V4L2's unless set
};

// Sets the fake for the calls that follow; FakeCamera{} ends it.
void SetFakeCamera(const FakeCamera& camera);

// Whether open() was called for the fake's path since it was set.
bool FakeCameraWasOpened();

}  // namespace camera::testing
