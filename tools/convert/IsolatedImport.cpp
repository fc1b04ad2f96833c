#include "tools/convert/IsolatedImport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "tools/convert/SceneCodec.h"

namespace convert {

namespace {

// The first byte of the child's answer.
constexpr char kScene = 'S';
constexpr char kFailure = 'E';
constexpr char kOutOfMemory = 'M';

// A sanitizer's shadow memory needs terabytes of address space: there the child counts what it
// allocates instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// A pipe may take only part of the bytes at once, so this loops until all are written and retries
// when a signal interrupts.
bool WriteAll(int descriptor, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// Changed only in the child, whose memory is a copy; the parent tells the cases apart by the tag
// byte.
bool ranOutOfMemory = false;

}  // namespace

}  // namespace convert

// The sanitizers' allocator hooks; absent (null) in a build without one.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace convert {

namespace {

// Under a sanitizer the child keeps its own account of what it has allocated since the import
// began, and answers "out of memory" and ends once that passes the limit. The shadow memory, red
// zones and freed blocks held back come on top of what is asked for, so half the limit keeps the
// whole process within it. Only the child, with one thread, ever sets these.
struct AllocationAccount {
  int answer = -1;
  std::size_t limit = 0;
  std::size_t allocated = 0;
};
AllocationAccount account;

void CountAllocation(const volatile void*, size_t bytes) {
  account.allocated += bytes;
  if (account.allocated <= account.limit) return;
  const char reply = kOutOfMemory;  // written without allocating: this runs inside malloc
  const bool written = ::write(account.answer, &reply, 1) == 1;
  ::_exit(written ? 0 : 1);
}

void CountRelease(const volatile void* pointer) {
  const std::size_t bytes = __sanitizer_get_allocated_size(pointer);
  account.allocated -= std::min(bytes, account.allocated);
}

void LimitMemory(std::size_t bytes, int answer) {
  if (kAddressSpaceLimited) {
    const rlimit memory{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &memory);
    return;
  }
  if (__sanitizer_install_malloc_and_free_hooks == nullptr ||
      __sanitizer_get_allocated_size == nullptr) {
    return;
  }
  account = AllocationAccount{answer, bytes / 2, 0};
  __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
}

void NoteOutOfMemory() {
  ranOutOfMemory = true;
  std::set_new_handler(nullptr);  // the failing allocation now throws
}

[[noreturn]] void RunChild(const std::filesystem::path& file, const ImportLimits& limits,
                           int answer, pid_t parent) {
  // Goes with the tool, however the tool ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  LimitMemory(limits.memoryBytes, answer);
  std::set_new_handler(NoteOutOfMemory);
  std::string reply;
  try {
    SourceScene scene;
    std::string error;
    if (ImportSourceScene(file, scene, error)) {
      reply = kScene + EncodeScene(scene);
    } else {
      reply = (ranOutOfMemory ? kOutOfMemory : kFailure) + error;
    }
  } catch (const std::bad_alloc&) {
    reply = std::string(1, kOutOfMemory);
  }
  ::_exit(WriteAll(answer, reply) ? 0 : 1);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGABRT: return "aborted at an internal check";
    case SIGFPE: return "arithmetic fault";
    case SIGILL: return "illegal instruction";
    case SIGKILL: return "killed, perhaps for want of memory";
    default: return std::string("signal ") + std::to_string(signal);
  }
}

// Shifting by 20 divides by 1048576 and rounds down, so 4294967296 bytes read as "4096 MiB".
std::string MemoryText(std::size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// Reads the child's answer until it closes the pipe or the time is up; false when time ran out.
bool ReadAnswer(int descriptor, double seconds, std::string& answer) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{descriptor, POLLIN, 0};
    // Waits at most a second per round, which keeps the value within an int however long the limit
    // is. The deadline is checked again at the top of the loop.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // A read error ends the answer just as a closed pipe does; whatever arrived is then judged by
    // the caller.
    if (count <= 0) return true;
    answer.append(buffer, static_cast<std::size_t>(count));
  }
}

int WaitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

bool ImportIsolated(const std::filesystem::path& file, const ImportLimits& limits,
                    SourceScene& scene, std::string& error) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot start the importer: ") + std::strerror(errno);
    return false;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    error = std::string("cannot start the importer: ") + std::strerror(errno);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    // Never returns, so the child cannot run on into the parent's code below.
    RunChild(file, limits, pipeEnds[1], parent);
  }
  ::close(pipeEnds[1]);
  std::string answer;
  const bool answered = ReadAnswer(pipeEnds[0], limits.seconds, answer);
  ::close(pipeEnds[0]);
  if (!answered) {
    ::kill(child, SIGKILL);
    // The killed child must still be waited for, or it would remain as a zombie.
    WaitFor(child);
    error = "the importer took longer than " + SecondsText(limits.seconds) + " and was stopped";
    return false;
  }
  const int status = WaitFor(child);
  if (WIFSIGNALED(status)) {
    error = "the importer crashed (" + SignalName(WTERMSIG(status)) + ")";
    return false;
  }
  // Rules out an empty answer, which the tag lookup and the substr below depend on.
  if (answer.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the importer ended without an answer (exit status " +
            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
  }
  const std::string_view body = std::string_view(answer).substr(1);
  switch (answer[0]) {
    case kScene:
      if (DecodeScene(body, scene)) return true;
      error = "the importer's answer is damaged";
      return false;
    case kOutOfMemory:
      error = "the importer ran out of memory (its limit is " + MemoryText(limits.memoryBytes) + ")";
      return false;
    default:
      error = std::string(body);
      return false;
  }
}

}  // namespace convert
