/*
 * Turns a stack of rings along an axis into a skinned triangle mesh. Ellipsoid, Box and
 * ProfileLoft only describe the rings, with AppendDome adding rounded ends to a station list
 * beforehand. BuildLoft lays the rings out as a grid and derives texture coordinates, normals and
 * triangles from the finished positions, in that order. EvaluateLoft then reads a point back from
 * the grid at a given u and v, and SignedVolume sums up the volume that a set of triangles
 * encloses.
 */
#include "tools/content/Loft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace content {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A point of a superellipse of exponent n: |x/a|^n + |y/b|^n = 1 at parameter angle.
void SuperellipsePoint(float angle, float exponent, float& c, float& s) {
  const float cosine = std::cos(angle);
  const float sine = std::sin(angle);
  // Exponent 2 gives power 1, a plain ellipse; 4 gives 0.5, which pushes the 45 degree point from
  // 0.71 out to 0.84. The sign is put back afterwards because a fractional power of a negative
  // number is not a number.
  const float power = 2.0f / exponent;
  c = std::copysign(std::pow(std::fabs(cosine), power), cosine);
  s = std::copysign(std::pow(std::fabs(sine), power), sine);
}

// The exact comparison works because the poles made in Ellipsoid and AppendDome are written as a
// literal zero.
bool IsPole(const LoftRing& ring) { return ring.frontRadius == 0.0f && ring.sideRadius == 0.0f; }

// A ring that repeats the one before it (a dome's rim meeting the station it rounds off) would
// only add a sliver that may fold back by a rounding error.
std::vector<LoftRing> WithoutRepeats(const std::vector<LoftRing>& rings) {
  constexpr float kSame = 1e-4f;
  std::vector<LoftRing> kept;
  for (const LoftRing& ring : rings) {
    if (!kept.empty()) {
      // Compares with the last ring kept. Rings at the same place with different bones or wave
      // both stay.
      const LoftRing& last = kept.back();
      if ((ring.centre - last.centre).norm() < kSame &&
          std::fabs(ring.frontRadius - last.frontRadius) < kSame &&
          std::fabs(ring.sideRadius - last.sideRadius) < kSame && ring.wave == last.wave &&
          ring.skin == last.skin) {
        continue;
      }
    }
    kept.push_back(ring);
  }
  return kept;
}

Vec3 GridNormal(const LoftMesh& mesh, const Loft& loft, int ring, int column) {
  const int segments = mesh.columns - 1;
  // The last column duplicates column 0, so neighbours skip over the copy. With 24 segments,
  // columns 0 and 24 both use 23 and 1 and get the same normal, which hides the seam in the
  // shading.
  const int previousColumn = column == 0 ? segments - 1 : column - 1;
  const int nextColumn = column == segments ? 1 : column + 1;
  const int previousRing = std::max(ring - 1, 0);
  const int nextRing = std::min(ring + 1, mesh.ringCount - 1);
  const Vec3 around = mesh.positions[mesh.VertexAt(ring, nextColumn)] -
                      mesh.positions[mesh.VertexAt(ring, previousColumn)];
  const Vec3 along = mesh.positions[mesh.VertexAt(nextRing, column)] -
                     mesh.positions[mesh.VertexAt(previousRing, column)];
  const Vec3 normal = around.cross(along);
  if (normal.norm() > 1e-6f) return Normalized(normal);
  // A pole: the surface there faces along the axis, backwards at the start.
  return ring == 0 ? Vec3(-Normalized(loft.axis)) : Normalized(loft.axis);
}

}  // namespace

SkinBones SkinBones::Of(Joint joint) {
  SkinBones skin;
  skin.slots[0] = SlotOf(joint);
  return skin;
}

SkinBones SkinBones::Blend(Joint first, Joint second) {
  SkinBones skin;
  skin.slots[0] = SlotOf(first);
  skin.slots[1] = SlotOf(second);
  return skin;
}

// Needs at least one ring and non-zero axis and front vectors. EvaluateLoft needs two rings left
// after repeats are dropped.
LoftMesh BuildLoft(const Loft& loft) {
  const std::vector<LoftRing> rings = WithoutRepeats(loft.rings);
  LoftMesh mesh;
  mesh.ringCount = static_cast<int>(rings.size());
  mesh.columns = loft.segments + 1;
  const Vec3 axis = Normalized(loft.axis);
  const Vec3 front = Normalized(loft.front);
  // Of unit length only when front is perpendicular to axis; otherwise the rings come out squeezed
  // sideways.
  const Vec3 side = axis.cross(front);

  const std::size_t count = static_cast<std::size_t>(mesh.ringCount * mesh.columns);
  mesh.positions.resize(count);
  mesh.us.resize(count);
  mesh.vs.resize(count);
  mesh.skins.resize(count);

  for (int ring = 0; ring < mesh.ringCount; ++ring) {
    const LoftRing& r = rings[static_cast<std::size_t>(ring)];
    for (int column = 0; column < mesh.columns; ++column) {
      // Column 0 and the last column lie on the back (u = 0 and 1), the front is u = 0.5. The
      // last column takes the first one's angle so the seam closes exactly.
      const float u = static_cast<float>(column) / static_cast<float>(loft.segments);
      const float angle = kPi + loft.turn +
                          2.0f * kPi * static_cast<float>(column % loft.segments) /
                              static_cast<float>(loft.segments);
      float c = 0.0f;
      float s = 0.0f;
      SuperellipsePoint(angle, loft.squareness, c, s);
      // Scales both radii together. A radius of 11 with wave 0.06 swings between 11.66 on a crest
      // and 10.34 in a hollow.
      const float ripple = 1.0f + r.wave * std::cos(static_cast<float>(loft.waves) * (angle - kPi));
      const int vertex = mesh.VertexAt(ring, column);
      mesh.positions[static_cast<std::size_t>(vertex)] =
          r.centre + front * (c * r.frontRadius * ripple) + side * (s * r.sideRadius * ripple);
      // Pole copies sit between their neighbours so each fan triangle gets its own texel column.
      mesh.us[static_cast<std::size_t>(vertex)] =
          IsPole(r) ? std::min(u + 0.5f / static_cast<float>(loft.segments), 1.0f) : u;
      mesh.skins[static_cast<std::size_t>(vertex)] = r.skin;
    }
  }

  // Ring v by length along the profile, measured on four columns around.
  mesh.ringVs.assign(static_cast<std::size_t>(mesh.ringCount), 0.0f);
  // Measures real distance between rings, so a flat cap, which has no length along the axis, still
  // gets its share of v. Averaging four columns evens out rings that are shifted or oval.
  for (int ring = 1; ring < mesh.ringCount; ++ring) {
    float step = 0.0f;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const int column = quarter * loft.segments / 4;
      step += (mesh.positions[mesh.VertexAt(ring, column)] -
               mesh.positions[mesh.VertexAt(ring - 1, column)])
                  .norm();
    }
    mesh.ringVs[static_cast<std::size_t>(ring)] =
        mesh.ringVs[static_cast<std::size_t>(ring - 1)] + step / 4.0f;
  }
  mesh.profileLength = mesh.ringVs.back();
  for (float& v : mesh.ringVs) v = mesh.profileLength > 0.0f ? v / mesh.profileLength : 0.0f;
  for (int ring = 0; ring < mesh.ringCount; ++ring) {
    for (int column = 0; column < mesh.columns; ++column) {
      mesh.vs[static_cast<std::size_t>(mesh.VertexAt(ring, column))] =
          mesh.ringVs[static_cast<std::size_t>(ring)];
    }
    float perimeter = 0.0f;
    for (int column = 0; column < loft.segments; ++column) {
      perimeter += (mesh.positions[mesh.VertexAt(ring, column + 1)] -
                    mesh.positions[mesh.VertexAt(ring, column)])
                       .norm();
    }
    // Keeps the widest ring's perimeter.
    mesh.circumference = std::max(mesh.circumference, perimeter);
  }

  // Waits until every position is set, since each normal reads the neighbouring rings and columns.
  mesh.normals.resize(count);
  for (int ring = 0; ring < mesh.ringCount; ++ring) {
    for (int column = 0; column < mesh.columns; ++column) {
      mesh.normals[static_cast<std::size_t>(mesh.VertexAt(ring, column))] =
          GridNormal(mesh, loft, ring, column);
    }
  }

  // Around x along points outward, so (a, a+1 around, a+1 along) is wound outward.
  const auto addIfNotDegenerate = [&mesh](int a, int b, int c) {
    const Vec3 pa = mesh.positions[static_cast<std::size_t>(a)];
    const Vec3 normal = (mesh.positions[static_cast<std::size_t>(b)] - pa)
                            .cross(mesh.positions[static_cast<std::size_t>(c)] - pa);
    // At a pole one triangle of each quad collapses to a line: the first at the start of the loft,
    // the second at its end. The other one closes the fan.
    if (normal.norm() > 1e-7f) mesh.triangles.push_back({a, b, c});
  };
  for (int ring = 0; ring + 1 < mesh.ringCount; ++ring) {
    for (int column = 0; column < loft.segments; ++column) {
      const int a = mesh.VertexAt(ring, column);
      const int b = mesh.VertexAt(ring, column + 1);
      const int c = mesh.VertexAt(ring + 1, column);
      const int d = mesh.VertexAt(ring + 1, column + 1);
      addIfNotDegenerate(a, b, c);
      addIfNotDegenerate(b, d, c);
    }
  }
  return mesh;
}

SurfacePoint EvaluateLoft(const LoftMesh& mesh, float u, float v) {
  const int segments = mesh.columns - 1;
  const float columnAt = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(segments);
  // For u = 1 with 24 segments this picks column 23 with fu = 1, so column + 1 stays inside the
  // grid.
  const int column = std::min(static_cast<int>(columnAt), segments - 1);
  const float fu = columnAt - static_cast<float>(column);

  const float clampedV = std::clamp(v, 0.0f, 1.0f);
  // Finds the last ring at or below v. With ring values 0, 0.4 and 1, v = 0.5 gives ring 1 and fv
  // = 0.1 / 0.6. At v = 1 the search runs off the end, and the clamp brings it back to the last
  // pair.
  const auto upper = std::upper_bound(mesh.ringVs.begin(), mesh.ringVs.end(), clampedV);
  int ring = static_cast<int>(upper - mesh.ringVs.begin()) - 1;
  ring = std::clamp(ring, 0, mesh.ringCount - 2);
  const float v0 = mesh.ringVs[static_cast<std::size_t>(ring)];
  const float v1 = mesh.ringVs[static_cast<std::size_t>(ring + 1)];
  const float fv = v1 > v0 ? std::clamp((clampedV - v0) / (v1 - v0), 0.0f, 1.0f) : 0.0f;

  const auto at = [&mesh](const std::vector<Vec3>& values, int r, int c) {
    return values[static_cast<std::size_t>(mesh.VertexAt(r, c))];
  };
  const auto bilinear = [&](const std::vector<Vec3>& values) {
    const Vec3 near = Lerp(at(values, ring, column), at(values, ring, column + 1), fu);
    const Vec3 far = Lerp(at(values, ring + 1, column), at(values, ring + 1, column + 1), fu);
    return Lerp(near, far, fv);
  };
  // Blending unit normals shortens them, hence the normalizing.
  return {bilinear(mesh.positions), Normalized(bilinear(mesh.normals)), u, v};
}

Loft Ellipsoid(Vec3 centre, float frontRadius, float sideRadius, float axisRadius,
               const Frame& frame, const SkinBones& skin, int segments, int rings) {
  Loft loft;
  loft.axis = frame.axis;
  loft.front = frame.front;
  loft.segments = segments;
  const Vec3 axis = Normalized(frame.axis);
  for (int ring = 0; ring <= rings; ++ring) {
    const float polar = kPi * static_cast<float>(ring) / static_cast<float>(rings);
    const float along = -std::cos(polar);
    // Set to zero outright because the sine of a float pi is not exactly zero, and IsPole would
    // miss the last ring.
    const float across = ring == 0 || ring == rings ? 0.0f : std::sin(polar);
    loft.rings.push_back(
        {centre + axis * (along * axisRadius), frontRadius * across, sideRadius * across, skin});
  }
  return loft;
}

Loft Box(Vec3 centre, float halfFront, float halfSide, float halfAxis, const Frame& frame,
         const SkinBones& skin) {
  Loft loft;
  loft.axis = frame.axis;
  loft.front = frame.front;
  loft.segments = 4;
  // An eighth of a turn puts the four columns on the diagonals, so they become corners. For a
  // half-size of 2 the radius is 2.83, and 2.83 * 0.71 brings the corner back to 2.
  loft.turn = kPi / 4.0f;
  const Vec3 axis = Normalized(frame.axis);
  // Corners of the ellipse through (±a, ±b) at 45 degrees.
  const float a = halfFront * std::numbers::sqrt2_v<float>;
  const float b = halfSide * std::numbers::sqrt2_v<float>;
  const Vec3 bottom = centre - axis * halfAxis;
  const Vec3 top = centre + axis * halfAxis;
  // The zero-radius rings share their centres with the box's ends and close them with flat faces.
  loft.rings = {
      {bottom, 0.0f, 0.0f, skin}, {bottom, a, b, skin}, {top, a, b, skin}, {top, 0.0f, 0.0f, skin}};
  return loft;
}

Loft ProfileLoft(Vec3 start, const Frame& frame, const std::vector<Station>& stations,
                 int segments) {
  Loft loft;
  loft.axis = frame.axis;
  loft.front = frame.front;
  loft.segments = segments;
  const Vec3 axis = Normalized(frame.axis);
  const Vec3 front = Normalized(frame.front);
  for (const Station& station : stations) {
    // frontShift moves the ring's centre off the axis without tilting the ring, which stays
    // perpendicular to the axis.
    loft.rings.push_back({start + axis * station.distance + front * station.frontShift,
                          station.frontRadius, station.sideRadius, station.skin, station.wave});
  }
  return loft;
}

void AppendDome(std::vector<Station>& stations, float at, float length, float frontRadius,
                float sideRadius, const SkinBones& skin, int steps, float frontShift) {
  // A start dome runs pole -> rim; an end dome (negative length) runs rim -> pole.
  const bool start = length > 0.0f;
  for (int step = 0; step <= steps; ++step) {
    // Counting k down for an end dome keeps the distances rising. at is the pole in both cases: at
    // = 38.7 with length -5.2 starts with the rim at 33.5 and finishes at 38.7.
    const int k = start ? step : steps - step;
    const float angle = 0.5f * kPi * static_cast<float>(k) / static_cast<float>(steps);
    const float across = k == 0 ? 0.0f : std::sin(angle);
    const float distance = at + length * (1.0f - std::cos(angle));
    stations.push_back(
        {distance, frontRadius * across, sideRadius * across, skin, frontShift, 0.0f});
  }
}

float SignedVolume(const std::vector<Vec3>& positions,
                   const std::vector<std::array<int, 3>>& triangles) {
  float volume = 0.0f;
  for (const auto& t : triangles) {
    const Vec3 a = positions[static_cast<std::size_t>(t[0])];
    const Vec3 b = positions[static_cast<std::size_t>(t[1])];
    const Vec3 c = positions[static_cast<std::size_t>(t[2])];
    // Each triangle and the origin span a tetrahedron with a signed volume. Over a closed mesh the
    // parts outside cancel, so the origin may lie anywhere, and outward winding gives a positive
    // sum.
    volume += a.dot(b.cross(c)) / 6.0f;
  }
  return volume;
}

}  // namespace content
