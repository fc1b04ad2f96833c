#pragma once
// Notes when chosen blocks are given back through operator delete, in order, and what a probe
// answered at that moment. Linking ReleaseLog.cpp replaces the global operator new and delete of
// the whole executable. Meant for the test's own thread.
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace release_log {

struct Release {
  const void* block;
  bool probe;
};

// Forgets what was noted and watches these blocks from now on; probe runs inside operator delete,
// so it must not allocate.
void Watch(std::initializer_list<const void*> blocks, bool (*probe)());

// The watched blocks given back since Watch, in the order they went.
std::vector<Release> Released();

}  // namespace release_log
