#pragma once
// One load of a model file into a fresh model, seen from outside: the status, whether the model
// came out loaded or empty, and what the load allocated. Needs AllocationCounter.cpp linked.
#include <cstddef>
#include <string>

#include "platform/Status.h"

struct LoadOutcome {
  HRESULT status = S_OK;
  bool loaded = false;  // a mesh is present (the status then is S_OK)
  bool empty = false;   // no mesh, no subsets, no skin data, no bone present
  std::size_t peakBytes = 0;   // most bytes alive at once during the load, beyond those before it
  std::size_t blocksLeft = 0;  // blocks still alive once the model is gone
};

// Loads path into a new model, poses every present bone of a loaded one (posing must hold on
// whatever the loader accepts), and destroys the model.
LoadOutcome LoadAndDiscard(const std::u16string& path);

// True for a status the loader may give: S_OK with a loaded model, or one of its failures
// (E_UNEXPECTED, E_OUTOFMEMORY, the mesh's D3DERR_INVALIDCALL) with an empty model, and nothing
// left allocated either way.
bool IsSoundOutcome(const LoadOutcome& outcome);
