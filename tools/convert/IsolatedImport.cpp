/*
 * Runs the scene import in a forked child, so that a crash, a hang or runaway memory there becomes
 * an error message and the calling process carries on. The child limits its memory, imports, and
 * sends one answer through a pipe: a tag byte, then the encoded scene or the error text. The
 * parent reads until the pipe closes or time runs out, reaps the child, and checks how it ended
 * before it looks at the tag. Reading must come before waiting, since a child whose answer exceeds
 * the pipe's buffer cannot exit until it is drained.
 */
#include "tools/convert/IsolatedImport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false;  // the sanitizer's shadow memory needs terabytes
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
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

void NoteOutOfMemory() {
  ranOutOfMemory = true;
  std::set_new_handler(nullptr);  // the failing allocation now throws
}

[[noreturn]] void RunChild(const std::filesystem::path& file, const ImportLimits& limits,
                           int answer, pid_t parent) {
  // Goes with the tool, however the tool ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the death signal was set up, in which case it would never
  // arrive; a changed parent id reveals that.
  if (::getppid() != parent) ::_exit(1);
  if (kAddressSpaceLimited) {
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
  }
  std::set_new_handler(NoteOutOfMemory);
  std::string reply;
  try {
    SourceScene scene;
    std::string error;
    if (ImportSourceScene(file, scene, error)) {
      reply = kScene + EncodeScene(scene);
    } else {
      // The import can also fail with an ordinary error after an allocation failed inside it. The
      // flag set by the handler still gets such a failure tagged as lack of memory.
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
