#pragma once
// PNG files made in memory, so that writing them to disk can check every write.
#include <cstdint>
#include <vector>

// An 8-bit RGBA picture, rows top to bottom, as PNG bytes; empty when it cannot be encoded.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* rgba);
