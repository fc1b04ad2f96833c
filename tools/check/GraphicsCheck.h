#pragma once
// The graphics device and the skin-mesh effect, made as start-up makes them, on a window that is
// never shown: on the display when there is one, else on SDL's offscreen driver.
#include "tools/check/CheckReport.h"

void CheckGraphics(CheckReport& report);
