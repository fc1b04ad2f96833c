/*
 * Replaces the global allocation operators so that a test can learn when chosen blocks are freed,
 * and in which order. Watch sets the addresses and a probe; each delete then looks its pointer up,
 * and a match is recorded with the probe's answer at that moment. Released returns a copy of the
 * records since the last Watch.
 */
#include "tests/app/ReleaseLog.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kMostWatched = 16;

// Fixed arrays: operator delete records here without allocating. Other threads free blocks too
// and only ever find theirs unwatched; the watched ones are read atomically for them.
struct Log {
  std::atomic<const void*> watched[kMostWatched] = {};
  bool (*probe)() = nullptr;
  release_log::Release released[kMostWatched] = {};
  std::size_t releasedCount = 0;
};

// A local static is ready on first use, even when another file's static initialization already
// frees memory.
Log& TheLog() {
  static Log log;
  return log;
}

void Note(void* pointer) {
  Log& log = TheLog();
  for (std::atomic<const void*>& watched : log.watched) {
    // Set again for each slot, because a failed exchange overwrites it with the slot's value.
    const void* expected = pointer;
    // Cleared once seen: a later block at the same address is another object.
    if (!watched.compare_exchange_strong(expected, nullptr)) continue;
    if (log.releasedCount < kMostWatched) {
      log.released[log.releasedCount++] = {pointer, log.probe != nullptr && log.probe()};
    }
    return;
  }
}

void* AllocateOrThrow(std::size_t size) {
  // malloc may return null for size 0, while operator new must return a real pointer.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void Release(void* pointer) {
  // A null pointer must not reach Note, where it would match an empty slot.
  if (pointer == nullptr) return;
  // Recorded before the free, while the block's memory still exists for the probe.
  Note(pointer);
  std::free(pointer);
}

}  // namespace

namespace release_log {

void Watch(std::initializer_list<const void*> blocks, bool (*probe)()) {
  Log& log = TheLog();
  for (std::atomic<const void*>& watched : log.watched) watched = nullptr;
  log.releasedCount = 0;
  log.probe = probe;
  std::size_t next = 0;
  for (const void* block : blocks) {
    // Blocks beyond the first 16 are ignored.
    if (next < kMostWatched) log.watched[next++] = block;
  }
}

std::vector<Release> Released() {
  const Log& log = TheLog();
  return std::vector<Release>(log.released, log.released + log.releasedCount);
}

}  // namespace release_log

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
