/*
 * Replaces the process's allocation functions with wrappers that note who called and then hand the
 * request to glibc. Each allocating wrapper passes its return address to CountCallFrom, which
 * looks up the owner in regions and adds one to that owner's counter. Start counting before the
 * measured work, stop after it, then read the counts.
 */
#include "bench/AllocationCount.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// glibc's own allocator, under the names it exports for those who replace malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* memory, std::size_t size);
extern "C" void __libc_free(void* memory);

namespace {

bench::CodeRegions regions;
std::atomic<bool> counting{false};
std::array<std::atomic<std::uint64_t>, bench::kCodeOwnerCount> counts{};

void CountCallFrom(void* returnAddress) {
  // The flag starts false, so calls made during program start leave before regions is used. The
  // acquire pairs with the release store in StartCountingAllocations: a thread that sees true also
  // sees the new regions.
  if (!counting.load(std::memory_order_acquire)) return;
  // A return address is the instruction after the call, which may already belong to the next
  // region; one less lies inside the call.
  const bench::CodeOwner owner =
      regions.OwnerOf(reinterpret_cast<std::uintptr_t>(returnAddress) - 1);
  counts[static_cast<std::size_t>(owner)].fetch_add(1, std::memory_order_relaxed);
}

void* AllocateOrThrow(std::size_t size) {
  // operator new may not return null for size 0, so 0 becomes 1.
  if (void* memory = __libc_malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace

namespace bench {

void StartCountingAllocations() {
  counting = false;
  regions.Take();
  for (auto& count : counts) count = 0;
  counting.store(true, std::memory_order_release);
}

void StopCountingAllocations() { counting = false; }

OwnerCounts CountedAllocations() {
  OwnerCounts result;
  for (std::size_t i = 0; i < kCodeOwnerCount; ++i) result.counts[i] = counts[i].load();
  return result;
}

}  // namespace bench

extern "C" void* malloc(std::size_t size) noexcept {
  // Read here because inside CountCallFrom it would name this wrapper as the caller.
  CountCallFrom(__builtin_return_address(0));
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  CountCallFrom(__builtin_return_address(0));
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* memory, std::size_t size) noexcept {
  CountCallFrom(__builtin_return_address(0));
  return __libc_realloc(memory, size);
}

extern "C" void free(void* memory) noexcept { __libc_free(memory); }

void* operator new(std::size_t size) {
  CountCallFrom(__builtin_return_address(0));
  // Goes to glibc directly, not through malloc above, so one new counts once.
  return AllocateOrThrow(size);
}

void* operator new[](std::size_t size) {
  CountCallFrom(__builtin_return_address(0));
  return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  CountCallFrom(__builtin_return_address(0));
  return __libc_malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  CountCallFrom(__builtin_return_address(0));
  return __libc_malloc(size != 0 ? size : 1);
}

void operator delete(void* memory) noexcept { __libc_free(memory); }
void operator delete[](void* memory) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::size_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { __libc_free(memory); }
