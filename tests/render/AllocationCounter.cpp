/*
 * Replaces the global allocation operators with malloc and free, and counts every request in one
 * atomic, which CountedAllocations reads.
 */
#include "tests/render/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}  // namespace

long CountedAllocations() { return allocations.load(); }

void* operator new(std::size_t size) {
  ++allocations;
  // A request for zero bytes still asks for one, since malloc(0) may return null and that would
  // throw here.
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
