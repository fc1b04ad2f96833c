/*
 * Each triangle votes with twice its area times the cosine between its winding normal and the
 * outward direction, so large faces outweigh small ones facing the other way.
 */
#include "tools/convert/Winding.h"

namespace convert {

bool NeedsFlip(std::span<const Vec3> positions, std::span<const Vec3> normals,
               std::span<const Triangle> triangles) {
  // Stays zero when normals are given; otherwise a corner counts once per triangle using it.
  Vec3 middle = Vec3::Zero();
  if (normals.empty()) {
    for (const Triangle& t : triangles) {
      for (std::uint32_t corner : t) middle += positions[corner];
    }
    if (!triangles.empty()) middle = middle * (1.0 / (3.0 * static_cast<double>(triangles.size())));
  }
  double vote = 0.0;
  for (const Triangle& t : triangles) {
    const Vec3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
    const Vec3 turn = (b - a).cross(c - a);  // its length is twice the area
    const Vec3 outward = normals.empty() ? Vec3((a + b + c) * (1.0 / 3.0) - middle)
                                         : Vec3(normals[t[0]] + normals[t[1]] + normals[t[2]]);
    vote += turn.dot(outward.normalized());
  }
  // A zero vote, as with no triangles, keeps the winding.
  return vote < 0.0;
}

}  // namespace convert
