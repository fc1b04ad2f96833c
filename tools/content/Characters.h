#pragma once
// The three sample dancers the generator bundles.
#include "tools/content/Character.h"

namespace content {

// A slim ballet dancer in a teal leotard and tutu: textured, normals and texture coordinates.
Character BuildDancer();

// A silver robot with orange joints and cyan lamps: flat-coloured bands, with normals.
Character BuildRobot();

// A chunky fellow in a striped jumper, jeans and a beanie: textured with flat-coloured boots and
// gloves, texture coordinates but no normals.
Character BuildChunky();

}  // namespace content
