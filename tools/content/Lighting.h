#pragma once
// The stage light baked into the characters. Nothing is lit when drawing, so form comes from
// this: a warm key light from the upper left in front, a cool fill from the right and a rim
// light from behind, evaluated on bind-pose normals (the dancer faces -z, the camera).
#include "tools/content/Image.h"
#include "tools/content/Vec3.h"

namespace content {

// How strongly the key and fill lights reach a surface facing along normal, about 0.4..1.2.
float LightIntensity(Vec3 normal);

// The lit colour of a surface point: albedo x light plus a rim glow at grazing angles. glow = 1
// is a self-lit surface (eyes, lamps) that keeps its albedo.
Rgb ShadeSurface(Rgb albedo, Vec3 normal, float glow);

// The same light in a few steps, for flat-coloured faces: the step's lit colour.
Rgb ShadeBand(Rgb albedo, Vec3 faceNormal, int bands, float glow, int& band);

}  // namespace content
