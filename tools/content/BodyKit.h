#pragma once
// Shorthands the characters share for describing limbs and bodies as loft stations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/content/Loft.h"

namespace content {

// A round station.
inline Station Round(float distance, float radius, const SkinBones& skin) {
  return {distance, radius, radius, skin, 0.0f, 0.0f};
}

// An oval station: front and side radii differ.
inline Station Oval(float distance, float frontRadius, float sideRadius, const SkinBones& skin,
                    float frontShift = 0.0f) {
  return {distance, frontRadius, sideRadius, skin, frontShift, 0.0f};
}

// Frames: the loft runs along axis, and u = 0.5 faces front.
inline Frame Upward() { return {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}; }
inline Frame Downward() { return {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}; }
// Toward the character's own left (+x) for side = 1, right (-x) for side = -1.
inline Frame Sideways(float side) { return {{side, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}; }
// Toward the camera (-z), with the top of the loft facing up.
inline Frame Forward() { return {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}}; }

// A sphere centred on a point.
inline Loft Ball(Vec3 centre, float radius, const SkinBones& skin, int segments, int rings) {
  return Ellipsoid(centre, radius, radius, radius, Upward(), skin, segments, rings);
}

// A left joint for side = 1, its right twin for side = -1.
inline Joint Twin(Joint left, float side) { return side > 0.0f ? left : RightTwinOf(left); }

inline Vec3 Mirrored(Vec3 p, float side) { return {p.x() * side, p.y(), p.z()}; }

}  // namespace content

namespace content {

// A closed loft whose rings follow shape(t) for t from 0 (start pole) to 1 (end pole), with the
// rings spaced evenly in angle so the ends round off like a sphere's.
struct RingShape {
  float frontRadius = 0.0f;
  float sideRadius = 0.0f;
  float frontShift = 0.0f;
};
template <typename ShapeFunction>
Loft ShapedLoft(Vec3 start, const Frame& frame, float length, int rings, const SkinBones& skin,
                int segments, ShapeFunction shape) {
  std::vector<Station> stations;
  for (int ring = 0; ring <= rings; ++ring) {
    const float angle = 3.14159265f * static_cast<float>(ring) / static_cast<float>(rings);
    const float t = 0.5f - 0.5f * std::cos(angle);
    const float round = ring == 0 || ring == rings ? 0.0f : std::sin(angle);
    const RingShape s = shape(t);
    stations.push_back(
        {length * t, s.frontRadius * round, s.sideRadius * round, skin, s.frontShift, 0.0f});
  }
  return ProfileLoft(start, frame, stations, segments);
}

}  // namespace content

namespace content {

// A box with rounded vertical edges (a superellipse of the given squareness) and chamfered ends.
inline Loft RoundedBox(Vec3 centre, float halfFront, float halfSide, float halfAxis,
                       const Frame& frame, const SkinBones& skin, float squareness, float chamfer,
                       int segments) {
  const float inset = std::max(0.0f, 1.0f - chamfer / std::min(halfFront, halfSide));
  std::vector<Station> s;
  s.push_back(Oval(0.0f, 0.0f, 0.0f, skin));
  s.push_back(Oval(0.0f, halfFront * inset, halfSide * inset, skin));
  s.push_back(Oval(chamfer, halfFront, halfSide, skin));
  s.push_back(Oval(2.0f * halfAxis - chamfer, halfFront, halfSide, skin));
  s.push_back(Oval(2.0f * halfAxis, halfFront * inset, halfSide * inset, skin));
  s.push_back(Oval(2.0f * halfAxis, 0.0f, 0.0f, skin));
  Loft loft = ProfileLoft(centre - Normalized(frame.axis) * halfAxis, frame, s, segments);
  loft.squareness = squareness;
  return loft;
}

// A cylinder with flat ends, radius changing linearly from start to end.
inline Loft Cylinder(Vec3 start, const Frame& frame, float length, float startRadius,
                     float endRadius, const SkinBones& skin, int segments) {
  std::vector<Station> s;
  s.push_back(Round(0.0f, 0.0f, skin));
  s.push_back(Round(0.0f, startRadius, skin));
  s.push_back(Round(length, endRadius, skin));
  s.push_back(Round(length, 0.0f, skin));
  return ProfileLoft(start, frame, s, segments);
}

}  // namespace content
