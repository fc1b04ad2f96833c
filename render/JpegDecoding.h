#pragma once
// JPEG images go to libjpeg-turbo: the general image decoder's JPEG reader reads outside its
// tables on crafted files, and textures come from strangers' model files.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Status.h"

// What the general decoder would take for a JPEG: anything that starts with a marker byte (it
// skips fill bytes before the start of the image).
bool LooksLikeJpeg(std::span<const unsigned char> bytes);

// The size a JPEG's frame header declares; false when the header cannot be read.
bool ReadJpegSize(std::span<const unsigned char> bytes, int& width, int& height);

// Decodes a JPEG into RGBA rows, top row first, at most maxSide texels a side. E_UNEXPECTED for
// anything that is not a whole, undamaged JPEG of that size (the decoder's warnings included, and
// progressive files of more than 500 scans); E_OUTOFMEMORY when memory runs out.
HRESULT DecodeJpeg(std::span<const unsigned char> bytes, int maxSide, int& width, int& height,
                   std::vector<std::uint8_t>& rgba);
