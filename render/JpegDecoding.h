#pragma once
// JPEG images go to libjpeg-turbo: the general image decoder's JPEG reader reads outside its
// tables on crafted files, and textures come from strangers' model files.
#include <cstddef>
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
// progressive files of more than 500 scans); E_OUTOFMEMORY when memory runs out. A large picture's
// memory is set aside only once its data is known to fill it (DecodesWhole).
HRESULT DecodeJpeg(std::span<const unsigned char> bytes, int maxSide, int& width, int& height,
                   std::vector<std::uint8_t>& rgba);

enum class JpegPixels { Rgba, Bgr };

// Decodes a JPEG of the size ReadJpegSize gives into rows of that many pixels, pitch bytes apart,
// top row first, with the refusals of DecodeJpeg. A CMYK file is read into BGR only.
HRESULT DecodeJpegInto(std::span<const unsigned char> bytes, JpegPixels order, int width, int height,
                       std::uint8_t* pixels, std::size_t pitch);

// Whether the data decodes whole, undamaged, at an eighth of its declared size: a check before the
// memory of a large picture is set aside, since a few bytes can declare 16384 x 16384 pixels.
bool DecodesWhole(std::span<const unsigned char> bytes);

// Pictures whose pixels take more than this are checked with DecodesWhole first.
inline constexpr std::size_t kJpegCheckedAboveBytes = std::size_t{64} << 20;
