#pragma once
// Asking the device whether it can draw, and resetting it to the window's client size.
#include "platform/Status.h"

struct Application;

// Works on theApplication's device. 0 when it can draw; D3DERR_DRIVERINTERNALERROR after the
// driver-error message was shown and closed; any other value (the device's own) means nothing to
// draw this time. A device that needs a reset is reset here, and the answer is still
// D3DERR_DEVICENOTRESET.
HRESULT CheckDeviceState();

// Resizes the back buffer to the window's current client area and restores the effect, the
// sprite and the camera. A failed reset is not reported: the device says so at the next check.
void ResetGraphicsDevice(Application& application);
