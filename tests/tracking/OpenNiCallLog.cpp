// Preloaded in front of libOpenNI (LD_PRELOAD), this library notes the calls the executable itself
// makes to the session's OpenNI functions, in order and with the arguments that matter, and passes
// each on to libOpenNI. Calls that OpenNI and its modules make among themselves are not noted.
// A test reads the notes through OpenNiCallLogTake, which it finds with dlsym.
#include <XnOpenNI.h>
#include <dlfcn.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Guards logText, which Note appends to and OpenNiCallLogTake copies and clears, possibly from
// different threads.
std::mutex logLock;
// One call per line, each ended by a newline, in the order in which callers got the lock.
std::string logText;

// The executable's own load address, found from its entry point.
const void* ExecutableBase() {
  // The lookup runs once, on first use, and initialization of a local static is thread-safe.
  static const void* base = [] {
    Dl_info info{};
    // The kernel passes the program's entry address in the auxiliary vector. It lies inside the
    // executable even when that is loaded at a random address, so dladdr on it yields the
    // executable's base.
    const auto entry = reinterpret_cast<void*>(getauxval(AT_ENTRY));
    return dladdr(entry, &info) != 0 ? info.dli_fbase : nullptr;
  }();
  return base;
}

// The caller is a return address that the wrapper itself must fetch.
void Note(const void* caller, const std::string& call) {
  Dl_info info{};
  // Compares the load base of the object that holds the return address with the executable's. A
  // call from inside libOpenNI or a module has another base and is dropped before the lock is
  // taken.
  if (dladdr(caller, &info) == 0 || info.dli_fbase != ExecutableBase()) return;
  const std::lock_guard<std::mutex> hold(logLock);
  logText += call;
  logText += '\n';
}

// libOpenNI's own definition of the function this library stands in front of.
template <typename Function>
Function* Next(const char* name) {
  // RTLD_NEXT searches only the libraries after this one. The default search would find the
  // wrapper again and recurse without end.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::string Number(long value) { return std::to_string(value); }

}  // namespace

// Copies the notes so far into out (cut to fit, always ended by a NUL), forgets them, and returns
// their whole length.
extern "C" __attribute__((visibility("default"))) std::size_t OpenNiCallLogTake(
    char* out, std::size_t capacity) {
  // Copying and clearing happen under one lock, so a line noted by another thread lands either in
  // this take or in the next.
  const std::lock_guard<std::mutex> hold(logLock);
  const std::size_t length = logText.size();
  // With capacity 0 nothing is written to out, yet the notes are still forgotten.
  if (capacity > 0) {
    // One byte is kept for the NUL: with 10 characters noted and capacity 8, 7 are copied, out[7]
    // is the NUL and 10 is returned. A result not below capacity thus tells the caller that text
    // was cut.
    const std::size_t copied = std::min(length, capacity - 1);
    std::memcpy(out, logText.data(), copied);
    out[copied] = '\0';
  }
  // Drops the part that did not fit as well; it cannot be fetched by a second call.
  logText.clear();
  return length;
}

// This and the wrappers below share one shape: look up the real function once, note the call, then
// forward it and hand back its result. Noting comes first, so calls that fail are logged too, and
// a call made from within another one appears after it.
XN_C_API XnStatus XN_C_DECL xnInit(XnContext** context) {
  static auto* next = Next<XnStatus(XnContext**)>("xnInit");
  // Must be evaluated here and not inside Note, where the return address would point into this
  // library and no call would ever match the executable.
  Note(__builtin_return_address(0), "xnInit");
  // The log lock is already released, so calls made while the real function runs can be noted
  // without a deadlock.
  return next(context);
}

XN_C_API XnStatus XN_C_DECL xnSetGlobalMirror(XnContext* context, XnBool mirror) {
  static auto* next = Next<XnStatus(XnContext*, XnBool)>("xnSetGlobalMirror");
  Note(__builtin_return_address(0), "xnSetGlobalMirror " + Number(mirror));
  return next(context, mirror);
}

XN_C_API XnStatus XN_C_DECL xnCreateDepthGenerator(XnContext* context, XnNodeHandle* generator,
                                                   XnNodeQuery* query,
                                                   XnEnumerationErrors* errors) {
  static auto* next =
      Next<XnStatus(XnContext*, XnNodeHandle*, XnNodeQuery*, XnEnumerationErrors*)>(
          "xnCreateDepthGenerator");
  // Either pointer being non-null adds the suffix, so the bare name in the log proves that both
  // were null.
  Note(__builtin_return_address(0), std::string("xnCreateDepthGenerator") +
                                        (query == nullptr && errors == nullptr ? "" : " with query"));
  return next(context, generator, query, errors);
}

XN_C_API XnStatus XN_C_DECL xnSetMapOutputMode(XnNodeHandle node, const XnMapOutputMode* mode) {
  static auto* next = Next<XnStatus(XnNodeHandle, const XnMapOutputMode*)>("xnSetMapOutputMode");
  // The mode is read before the call is forwarded, so it must not be null. A mode of 640 by 480 at
  // 30 frames gives "xnSetMapOutputMode 640 480 30".
  Note(__builtin_return_address(0), "xnSetMapOutputMode " + Number(mode->nXRes) + " " +
                                        Number(mode->nYRes) + " " + Number(mode->nFPS));
  return next(node, mode);
}

XN_C_API XnStatus XN_C_DECL xnCreateUserGenerator(XnContext* context, XnNodeHandle* generator,
                                                  XnNodeQuery* query,
                                                  XnEnumerationErrors* errors) {
  static auto* next =
      Next<XnStatus(XnContext*, XnNodeHandle*, XnNodeQuery*, XnEnumerationErrors*)>(
          "xnCreateUserGenerator");
  Note(__builtin_return_address(0), std::string("xnCreateUserGenerator") +
                                        (query == nullptr && errors == nullptr ? "" : " with query"));
  return next(context, generator, query, errors);
}

XN_C_API XnBool XN_C_DECL xnIsCapabilitySupported(XnNodeHandle node, const XnChar* capability) {
  static auto* next = Next<XnBool(XnNodeHandle, const XnChar*)>("xnIsCapabilitySupported");
  // The capability name becomes part of the line, so it must be a valid C string.
  Note(__builtin_return_address(0), std::string("xnIsCapabilitySupported ") + capability);
  return next(node, capability);
}

XN_C_API XnStatus XN_C_DECL xnRegisterUserCallbacks(XnNodeHandle node, XnUserHandler newUser,
                                                    XnUserHandler lostUser, void* cookie,
                                                    XnCallbackHandle* registration) {
  static auto* next =
      Next<XnStatus(XnNodeHandle, XnUserHandler, XnUserHandler, void*, XnCallbackHandle*)>(
          "xnRegisterUserCallbacks");
  // Handlers and cookie are passed on untouched, so OpenNI calls the program's handlers directly;
  // calls those handlers make from the executable are noted like any others.
  Note(__builtin_return_address(0), "xnRegisterUserCallbacks");
  return next(node, newUser, lostUser, cookie, registration);
}

XN_C_API XnStatus XN_C_DECL xnRegisterCalibrationCallbacks(XnNodeHandle node,
                                                           XnCalibrationStart start,
                                                           XnCalibrationEnd end, void* cookie,
                                                           XnCallbackHandle* registration) {
  static auto* next = Next<XnStatus(XnNodeHandle, XnCalibrationStart, XnCalibrationEnd, void*,
                                    XnCallbackHandle*)>("xnRegisterCalibrationCallbacks");
  Note(__builtin_return_address(0), "xnRegisterCalibrationCallbacks");
  return next(node, start, end, cookie, registration);
}

XN_C_API XnStatus XN_C_DECL xnRegisterToPoseCallbacks(XnNodeHandle node,
                                                      XnPoseDetectionCallback detected,
                                                      XnPoseDetectionCallback ended, void* cookie,
                                                      XnCallbackHandle* registration) {
  static auto* next = Next<XnStatus(XnNodeHandle, XnPoseDetectionCallback,
                                    XnPoseDetectionCallback, void*, XnCallbackHandle*)>(
      "xnRegisterToPoseCallbacks");
  Note(__builtin_return_address(0), "xnRegisterToPoseCallbacks");
  return next(node, detected, ended, cookie, registration);
}

XN_C_API XnStatus XN_C_DECL xnGetSkeletonCalibrationPose(XnNodeHandle node, XnChar* pose) {
  static auto* next = Next<XnStatus(XnNodeHandle, XnChar*)>("xnGetSkeletonCalibrationPose");
  // The pose name is not in the note, because the buffer is filled only by the forwarded call.
  Note(__builtin_return_address(0), "xnGetSkeletonCalibrationPose");
  return next(node, pose);
}

XN_C_API XnStatus XN_C_DECL xnSetSkeletonProfile(XnNodeHandle node, XnSkeletonProfile profile) {
  static auto* next = Next<XnStatus(XnNodeHandle, XnSkeletonProfile)>("xnSetSkeletonProfile");
  // The profile is logged as its enum number.
  Note(__builtin_return_address(0), "xnSetSkeletonProfile " + Number(profile));
  return next(node, profile);
}

XN_C_API XnStatus XN_C_DECL xnStartGeneratingAll(XnContext* context) {
  static auto* next = Next<XnStatus(XnContext*)>("xnStartGeneratingAll");
  Note(__builtin_return_address(0), "xnStartGeneratingAll");
  return next(context);
}

XN_C_API XnStatus XN_C_DECL xnStopGeneratingAll(XnContext* context) {
  static auto* next = Next<XnStatus(XnContext*)>("xnStopGeneratingAll");
  Note(__builtin_return_address(0), "xnStopGeneratingAll");
  return next(context);
}

XN_C_API void XN_C_DECL xnShutdown(XnContext* context) {
  static auto* next = Next<void(XnContext*)>("xnShutdown");
  // The log belongs to this library and not to the context, so it can still be taken after
  // shutdown.
  Note(__builtin_return_address(0), "xnShutdown");
  next(context);
}
