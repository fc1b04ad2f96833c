#pragma once
// Skin points from a rig's weights. The model file moves a vertex by up to four bones with equal
// shares (1/k each), so a vertex gets the even split over its k heaviest bones that lies nearest
// its own weights: k from 1 to 4, choosing the one with the least total absolute difference
// (the smaller k on a tie). For two bones that keeps the second one while it carries more than a
// third of the first one's weight (below a 75/25 split). Vertices with the same bones share one
// skin point.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace convert {

struct SlotWeight {
  int slot = -1;
  double weight = 0.0;
};

using BoneSet = std::array<std::int32_t, 4>;  // slots in ascending order, then -1s

// The bones a vertex keeps. The weights need not be sorted, merged or sum to 1; slots that
// appear twice are added up, and weights that are not above zero count for nothing. No weight
// at all gives no bones.
BoneSet ChooseBones(std::span<const SlotWeight> weights);

struct SkinPoints {
  std::vector<BoneSet> points;            // distinct bone sets, in order of first use
  std::vector<std::int32_t> vertexPoint;  // one a vertex: its point
};

// Adds one vertex's bone set, sharing the point of an earlier vertex with the same set.
class SkinPointTable {
 public:
  void Add(const BoneSet& bones);
  SkinPoints Take() { return std::move(table_); }

 private:
  SkinPoints table_;
  std::map<BoneSet, std::int32_t> pointOfSet_;
};

}  // namespace convert
