#pragma once
// Small procedural patterns for painting characters and the stage.
#include <cmath>
#include <cstdint>

#include "tools/content/Vec3.h"

namespace content {

// A repeatable pseudo-random value in 0..1 for an integer cell.
float CellHash(int x, int y, int z);

// Smooth noise about -1..1 (Perlin), and a few octaves of it.
float Noise(Vec3 p);
float Fractal(Vec3 p, int octaves);

// 1 inside a soft-edged disc of the given radius around centre (in 2D), 0 outside.
float SoftDisc(float x, float y, float centreX, float centreY, float radius, float softness);

// 1 on sparkles scattered in 3D cells of the given size (density: share of cells with one).
float Sparkle(Vec3 p, float cellSize, float density, float radius);

// 1 within half the width of a band around value's multiples of period, smooth at the edges.
float Stripe(float value, float period, float width, float softness);

}  // namespace content
