#pragma once
// Counts what the process allocates through operator new: the blocks alive now, and the most
// bytes alive at once since the last reset of the peak. Linking AllocationCounter.cpp replaces
// the global operator new and delete of the whole executable, so it goes into an executable of
// its own. The counts are process-wide and not meant for threads that allocate meanwhile.
#include <cstddef>

namespace allocation_counter {

std::size_t LiveBlocks();
std::size_t LiveBytes();
// The peak starts again from the bytes alive now.
void ResetPeak();
std::size_t PeakBytes();

}  // namespace allocation_counter
