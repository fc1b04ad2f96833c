#include "platform/HeapSettings.h"

#include <cstdlib>  // tells which C library this is (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

// The heap keeps up to this much free memory at its top instead of handing it back.
constexpr int kTrimThreshold = 64 << 20;
// Each time it grows, it grows by this much more than asked, so growth is rare.
constexpr int kTopPad = 4 << 20;
// Blocks below this come from the heap, where they are reused; the C library raises its own
// threshold up to here by itself, but stops doing so once the trim threshold is set.
constexpr int kMmapThreshold = 32 << 20;

}  // namespace
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}
