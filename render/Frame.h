#pragma once
// One picture: tracking, the cleared back buffer, the background centred and the status disc,
// then the seven dancers, then presentation.
struct Application;
class Sprite;

// Tracking on theApplication, then ComposeFrame of it; reports nothing.
void RenderFrame();

// Everything of a frame after tracking: clear, background and disc, the seven dancers, present.
// A failed BeginScene still presents the cleared picture; a failed sprite Begin leaves out the
// background and the disc only.
void ComposeFrame(Application& application);

// The background centred on the back buffer (cut off where larger), then the status disc of the
// tracking state in the top-left corner, into the sprite batch that is open.
void DrawSprites(Application& application, Sprite& sprite);
