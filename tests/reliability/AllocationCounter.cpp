/*
 * Replaces the global operator new and delete with versions built on malloc and free that keep
 * running totals. The new operators here end in Allocate, which stores the requested size in front
 * of the block, and the deletes end in Release, which reads it back. The byte totals count
 * requested sizes, without that header.
 */
#include "tests/reliability/AllocationCounter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> liveBlocks{0};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in front, so a delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  // The header is one full alignment unit, so the pointer handed out stays as aligned as malloc's:
  // with 16, a block at 0x1000 gives 0x1010.
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  ++liveBlocks;
  const std::size_t now = liveBytes += size;
  std::size_t peak = peakBytes.load();
  // A failed exchange reloads peak, so the loop ends once this thread has stored now or another
  // has stored a peak at least as high.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  liveBytes -= *static_cast<std::size_t*>(block);
  --liveBlocks;
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

namespace allocation_counter {

std::size_t LiveBlocks() { return liveBlocks.load(); }
std::size_t LiveBytes() { return liveBytes.load(); }
void ResetPeak() { peakBytes = liveBytes.load(); }
std::size_t PeakBytes() { return peakBytes.load(); }

}  // namespace allocation_counter

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
