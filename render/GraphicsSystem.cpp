/*
 * Opens SDL's video subsystem when a graphics system is made and closes it when that object dies;
 * SDL counts these starts, so each successful one is matched by one quit.
 */
#include "render/GraphicsSystem.h"

#include <SDL.h>

#include <cstdio>

std::unique_ptr<GraphicsSystem> GraphicsSystem::Create() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<GraphicsSystem>(new GraphicsSystem());
}

GraphicsSystem::~GraphicsSystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

HRESULT GraphicsSystem::CreateDevice(Window* focusWindow, PresentParameters& parameters,
                                     std::unique_ptr<Device>& out) {
  return Device::Create(focusWindow, parameters, out);
}
