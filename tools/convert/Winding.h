#pragma once
// The program culls triangles that wind counter-clockwise on screen, so a model's front faces
// must wind clockwise as seen from its camera (looking along +z, +x right, +y up). In model
// coordinates that means (b - a) x (c - a) points out of the surface.
#include <array>
#include <cstdint>
#include <span>

#include "tools/convert/Geometry.h"

namespace convert {

using Triangle = std::array<std::uint32_t, 3>;

// Whether the triangles of one mesh must be turned (two corners swapped) to wind that way, by a
// vote weighted by area: outward is the vertex normals' side when normals is not empty, else the
// side away from the middle of the mesh's corners.
bool NeedsFlip(std::span<const Vec3> positions, std::span<const Vec3> normals,
               std::span<const Triangle> triangles);

}  // namespace convert
