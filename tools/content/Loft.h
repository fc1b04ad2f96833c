#pragma once
// A loft: rings of a (super)ellipse cross-section stacked along an axis, from a pole or an open
// ring at one end to the other. Tubes, capsules, spheres, boxes and flared skirts are all lofts.
// Triangles face outward: for a right-handed frame (front, side, axis) the quads are split so that
// (b - a) x (c - a) points away from the inside, which the camera sees as clockwise.
#include <array>
#include <vector>

#include "tools/content/Skeleton.h"
#include "tools/content/Vec3.h"

namespace content {

// Up to four bone slots that move a skin point, valid slots first.
struct SkinBones {
  std::array<int, 4> slots{-1, -1, -1, -1};

  static SkinBones Of(Joint joint);
  // A point halfway between two bones: each gets half the weight.
  static SkinBones Blend(Joint first, Joint second);

  bool operator==(const SkinBones&) const = default;
  auto operator<=>(const SkinBones&) const = default;
};

struct LoftRing {
  Vec3 centre = Vec3::Zero();
  float frontRadius = 0.0f;  // along the loft's front direction
  float sideRadius = 0.0f;   // along axis x front; both zero makes a pole
  SkinBones skin;
  float wave = 0.0f;  // radius ripple as a fraction, for ruffled edges (see Loft::waves)
};

struct Loft {
  Vec3 axis{0.0f, 1.0f, 0.0f};    // the direction in which the rings follow each other
  Vec3 front{0.0f, 0.0f, -1.0f};  // perpendicular to axis; u = 0.5 lies on this side
  int segments = 24;
  float squareness = 2.0f;  // superellipse exponent: 2 is an ellipse, larger is boxier
  float turn = 0.0f;        // radians added to every ring angle
  int waves = 0;            // ripples around each ring whose wave is not zero
  std::vector<LoftRing> rings;
};

// The loft as a grid of rings x (segments + 1) vertices (the seam column is doubled so texture
// coordinates can run 0..1) with normals and coordinates, and the triangles between them.
struct LoftMesh {
  int ringCount = 0;
  int columns = 0;  // segments + 1
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<float> us;
  std::vector<float> vs;
  std::vector<SkinBones> skins;
  std::vector<std::array<int, 3>> triangles;  // grid vertex numbers
  std::vector<float> ringVs;                  // v of each ring, 0..1 by length along the profile
  float circumference = 0.0f;                 // of the widest ring
  float profileLength = 0.0f;                 // from the first ring to the last

  int VertexAt(int ring, int column) const { return ring * columns + column; }
};

LoftMesh BuildLoft(const Loft& loft);

// A point of the loft's surface found by its coordinates, for painting textures in model space.
struct SurfacePoint {
  Vec3 position = Vec3::Zero();
  Vec3 normal = Vec3::Zero();
  float u = 0.0f;
  float v = 0.0f;
};
SurfacePoint EvaluateLoft(const LoftMesh& mesh, float u, float v);

// Shapes built from lofts. The frame is right-handed: side = axis x front.
struct Frame {
  Vec3 axis{0.0f, 1.0f, 0.0f};
  Vec3 front{0.0f, 0.0f, -1.0f};
};

// An ellipsoid with the given radii along front, side and axis, one skin for all of it.
Loft Ellipsoid(Vec3 centre, float frontRadius, float sideRadius, float axisRadius,
               const Frame& frame, const SkinBones& skin, int segments, int rings);

// A box with the given half extents along front, side and axis. Faces are flat (four segments).
Loft Box(Vec3 centre, float halfFront, float halfSide, float halfAxis, const Frame& frame,
         const SkinBones& skin);

// A profile of (distance along the axis from start, front radius, side radius, skin) stations;
// rounded ends are added by the caller as stations of radius zero.
struct Station {
  float distance = 0.0f;
  float frontRadius = 0.0f;
  float sideRadius = 0.0f;
  SkinBones skin;
  float frontShift = 0.0f;  // moves this ring's centre along front
  float wave = 0.0f;
};
Loft ProfileLoft(Vec3 start, const Frame& frame, const std::vector<Station>& stations,
                 int segments);

// Stations that round off an end like a hemisphere: from the pole at distance `at` to full radius
// at `at + length` (length negative for an end cap, reaching back from `at`).
void AppendDome(std::vector<Station>& stations, float at, float length, float frontRadius,
                float sideRadius, const SkinBones& skin, int steps, float frontShift = 0.0f);

// Signed volume of a closed triangle set, positive when every triangle faces outward.
float SignedVolume(const std::vector<Vec3>& positions,
                   const std::vector<std::array<int, 3>>& triangles);

}  // namespace content
