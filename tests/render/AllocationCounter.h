#pragma once
// Linked into an executable, counts every allocation of the process through operator new.

// Allocations so far.
long CountedAllocations();
