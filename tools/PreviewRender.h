#pragma once
// A picture of one model as the program draws its centre dancer: the program's device, skin-mesh
// effect (from the executable's resources) and camera, the clear colour, the dancer's scale of 3
// and its anchor on the centre of the picture (a body position of zero). Needs no display: the
// window is hidden, on SDL's offscreen driver unless SDL_VIDEODRIVER names another.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "render/Texture.h"

struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

// A pinhole camera at the sensor in place of the program's orthographic one: the model at a
// person's size (its 100 units as 1.7 m), its anchor where the sensor saw the torso, so that a
// picture shows the dancer at the distance and place of the tracked person.
struct PinholeView {
  float focalPixels = 525.0f;
  float torsoMm[3] = {0.0f, 0.0f, 2000.0f};  // the sensor's frame, mirroring off
};

// Draws the posed model, taking it over (its GPU copies must go before the device does), over the
// background centred as the program draws its stage, when there is one, with the program's
// camera or a pinhole one. False with a message when no window, device or effect can be made.
bool RenderPreview(std::unique_ptr<BoneModel> model, std::unique_ptr<Texture> background,
                   int width, int height, PreviewImage& image, std::string& error,
                   const PinholeView* pinhole = nullptr);

// The picture mirrored left to right: a dancer mirrors the actor, so this is what a camera
// facing the actor sees.
void FlipLeftRight(PreviewImage& image);

// Writes the image as a PNG, whole or not at all (every write checked); path is UTF-8.
bool WritePreviewPng(const PreviewImage& image, const std::string& path, std::string& error);
