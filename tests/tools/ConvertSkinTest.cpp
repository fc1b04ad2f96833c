// The even-split rule for a vertex's bones, and skin points shared by vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/convert/SkinWeights.h"

using convert::BoneSet;
using convert::ChooseBones;
using convert::SkinPointTable;
using convert::SlotWeight;

// A choice of k bones stands for a weight of 1/k on each. For 0.75 and 0.25, the single bone is
// off by 0.25 on both slots and a half-and-half split is off by just as much, so the tie goes to
// fewer bones; 0.74 and 0.26 tip it to two. Places left over in a BoneSet hold -1.
TEST(ConvertSkinTest, KeepsTheEvenSplitNearestTheVertexsWeights) {
  const struct {
    const char* name;
    std::vector<SlotWeight> weights;
    BoneSet bones;
  } cases[] = {
      {"nothing", {}, {-1, -1, -1, -1}},
      {"one bone", {{3, 1.0}}, {3, -1, -1, -1}},
      {"sixty forty keeps both, slots ascending", {{9, 0.6}, {2, 0.4}}, {2, 9, -1, -1}},
      {"eighty twenty keeps the heavier", {{9, 0.8}, {2, 0.2}}, {9, -1, -1, -1}},
      {"seventy-five twenty-five is a tie, the fewer win", {{4, 0.75}, {5, 0.25}}, {4, -1, -1, -1}},
      {"just under seventy-five keeps both", {{4, 0.74}, {5, 0.26}}, {4, 5, -1, -1}},
      {"three near thirds", {{1, 0.4}, {2, 0.35}, {3, 0.25}}, {1, 2, 3, -1}},
      {"a small third is dropped", {{1, 0.5}, {2, 0.4}, {3, 0.1}}, {1, 2, -1, -1}},
      {"five equal: four, in slot order",
       {{8, 0.2}, {6, 0.2}, {4, 0.2}, {2, 0.2}, {0, 0.2}},
       {0, 2, 4, 6}},
      {"weights need not sum to one", {{1, 6.0}, {2, 4.0}}, {1, 2, -1, -1}},
      {"a slot named twice is summed", {{5, 0.3}, {7, 0.4}, {5, 0.3}}, {5, 7, -1, -1}},
      {"zero, negative and not-a-number weigh nothing",
       {{2, 0.0}, {3, -1.0}, {4, std::nan("")}, {6, 1.0}},
       {6, -1, -1, -1}},
      {"a weight on no slot is ignored", {{-1, 0.9}, {3, 0.1}}, {3, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    // The cases share one expectation, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseBones(c.weights), c.bones);
  }
}

TEST(ConvertSkinTest, VerticesWithTheSameBonesShareOneSkinPoint) {
  SkinPointTable table;
  const BoneSet torso{0, -1, -1, -1}, shoulder{0, 4, -1, -1}, none{-1, -1, -1, -1};
  // The temporary list repeats sets on purpose: the third vertex is torso again and must come back
  // as point 0. Points keep the order of first appearance, and the set with no bones gets a point
  // like the others.
  for (const BoneSet& bones : {torso, shoulder, torso, none, shoulder, torso}) table.Add(bones);
  const convert::SkinPoints points = table.Take();
  EXPECT_EQ(points.points, (std::vector<BoneSet>{torso, shoulder, none}));
  EXPECT_EQ(points.vertexPoint, (std::vector<std::int32_t>{0, 1, 0, 2, 1, 0}));
}
