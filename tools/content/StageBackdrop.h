#pragma once
// The stage behind the dancers, painted procedurally.
#include "tools/content/Image.h"

namespace content {

// Where the dancers' feet meet the floor, in rows from the top of a 1080-row picture, when the
// tracked torso stands about 20 cm above the sensor.
constexpr int kStageFeetRow = 655;

// The row where the backdrop meets the floor in a 1080-row picture.
constexpr int kStageFloorTopRow = 590;

// A theatre stage: velvet curtains, a soft-lit backdrop, spotlight beams and a board floor whose
// back edge sits above the dancers' feet. The middle stays calm so the dancers stand out.
Image PaintStage(int width, int height);

}  // namespace content
