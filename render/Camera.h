#pragma once
// The camera: looking along +z from (0, 0, -2000), orthographic over the back buffer, so one world
// unit is one pixel and the world origin is the centre of the picture.
struct Application;

// Writes view, projection and viewProjection of the application's effect for the device's current
// back-buffer size. A zero width or height keeps the projection as it was (it would be infinite),
// and viewProjection is formed from the stored pair either way.
void SetCamera(Application& application);
