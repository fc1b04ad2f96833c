#pragma once
// Filling the Application in its fixed order, and releasing it from any state.
#include "app/Application.h"
#include "platform/Status.h"

// Builds theApplication, using mainWindow as the device's window. S_OK, or the status of the
// first step that failed, with what was created left in the Application for teardown.
HRESULT InitializeApplication();

// Releases everything the Application holds, in order, closes the sensor session (always), then
// frees the record. Accepts any state from freshly constructed to fully initialised.
void DestroyApplication(Application* application);
