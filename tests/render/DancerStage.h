#pragma once
// The scene whole-frame tests with tracking draw: three small dancers (the model fixtures' small
// model, loaded from a file as the program does), a blue background the size of the harness's
// back buffer, and the status-disc sheet.
#include <cstdint>

#include "platform/Status.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/ModelFixtures.h"

constexpr std::uint32_t kStageBluePixel = 0xFF0000FFu;
// The status disc: yellow while a user is seen, red while tracked, this many pixels of it.
constexpr std::uint32_t kDiscYellowPixel = 0xFFFFFF00u;
constexpr std::uint32_t kDiscRedPixel = 0xFFFF0000u;
constexpr int kDiscPixels = 812;

// Fills the harness's Application; model files go into the scratch folder.
HRESULT SetUpDancerStage(RenderHarness& harness, ScratchFolder& scratch);
