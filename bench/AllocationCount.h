#pragma once
// Counts every allocation of the process (malloc, calloc, realloc and operator new) by the owner
// of the code that asked for it, while counting is on. Linking AllocationCount.cpp into an
// executable replaces the allocation functions of the whole process, so one executable at most.
#include "bench/CodeRegions.h"

namespace bench {

// Maps the code loaded now and counts from zero.
void StartCountingAllocations();
void StopCountingAllocations();
OwnerCounts CountedAllocations();

}  // namespace bench
