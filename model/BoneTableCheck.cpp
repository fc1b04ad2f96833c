#include "model/BoneTableCheck.h"

namespace {

constexpr int kNoLister = -1;

}  // namespace

bool IsWalkableBoneTable(const Bone (&bones)[kMaxBones]) {
  // lister[c]: the present bone whose list names the present bone c.
  int lister[kMaxBones];
  for (int& slot : lister) slot = kNoLister;
  for (int slot = 0; slot < kMaxBones; ++slot) {
    if (!bones[slot].present) continue;
    for (std::int32_t child : bones[slot].children) {
      if (child == -1) break;
      if (child < 0 || child >= kMaxBones) return false;
      if (!bones[child].present) continue;
      if (lister[child] != kNoLister) return false;
      lister[child] = slot;
    }
  }
  // Every present bone now has at most one lister, so a chain of listers longer than the table
  // must run round a cycle.
  for (int slot = 0; slot < kMaxBones; ++slot) {
    int steps = 0;
    for (int at = slot; lister[at] != kNoLister; at = lister[at]) {
      if (++steps > kMaxBones) return false;
    }
  }
  return true;
}
