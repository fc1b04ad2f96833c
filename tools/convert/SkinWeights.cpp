/*
 * Reduces a vertex's weights to at most four bones and gives each distinct set of bones one
 * number. ChooseBones returns its slots in a fixed order, which lets SkinPointTable recognise
 * equal sets by comparing arrays.
 */
#include "tools/convert/SkinWeights.h"

#include <algorithm>
#include <cmath>

namespace convert {

BoneSet ChooseBones(std::span<const SlotWeight> weights) {
  std::vector<SlotWeight> merged;
  for (const SlotWeight& entry : weights) {
    // Written as a negation so that a NaN weight is dropped as well.
    if (!(entry.weight > 0.0) || entry.slot < 0) continue;
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const SlotWeight& m) { return m.slot == entry.slot; });
    if (same != merged.end()) {
      same->weight += entry.weight;
    } else {
      merged.push_back(entry);
    }
  }
  BoneSet bones{-1, -1, -1, -1};
  if (merged.empty()) return bones;
  // Heaviest first; equal weights in slot order, so the choice does not depend on input order.
  std::sort(merged.begin(), merged.end(), [](const SlotWeight& a, const SlotWeight& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.slot < b.slot;
  });
  double total = 0.0;
  for (const SlotWeight& entry : merged) total += entry.weight;

  std::size_t bestCount = 1;
  double bestDistance = INFINITY;
  const std::size_t most = std::min<std::size_t>(merged.size(), bones.size());
  // For 0.6, 0.3 and 0.1 the distances are 0.8 for one bone, 0.4 for two and about 0.53 for three,
  // so two are kept. Bones beyond the first k count with their full weight.
  for (std::size_t k = 1; k <= most; ++k) {
    const double share = 1.0 / static_cast<double>(k);
    double distance = 0.0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      const double weight = merged[i].weight / total;
      distance += i < k ? std::fabs(weight - share) : weight;
    }
    // A margin keeps exact ties (0.75 / 0.25) on the smaller count despite rounding.
    if (distance < bestDistance - 1e-12) {
      bestDistance = distance;
      bestCount = k;
    }
  }
  for (std::size_t i = 0; i < bestCount; ++i) bones[i] = merged[i].slot;
  // Sorts just the filled entries, leaving the -1s at the end.
  std::sort(bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(bestCount));
  return bones;
}

void SkinPointTable::Add(const BoneSet& bones) {
  // The size before the push is the index a new set will have, so the map and points stay in step.
  // Calls must come in vertex order.
  const auto [entry, added] =
      pointOfSet_.try_emplace(bones, static_cast<std::int32_t>(table_.points.size()));
  if (added) table_.points.push_back(bones);
  table_.vertexPoint.push_back(entry->second);
}

}  // namespace convert
