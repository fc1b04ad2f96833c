#pragma once
// Pictures from outside (a folder in a camera's place, the pose tool's inputs), read and decoded
// within bounds: the file through the safe reader, the size its header declares checked before a
// pixel is decoded, JPEGs through the bounded JPEG decoder. A few bytes can declare a picture of
// billions of pixels, and OpenCV's decoders set memory aside for anything up to 2^30.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <opencv2/core/mat.hpp>

namespace pose {

// The largest picture read: 16384 pixels a side, 64 Mi pixels in all (8192 x 8192), more than any
// camera's or phone's picture. A file may hold at most 1 GiB.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{1} << 30;

// How many bytes of a file LooksLikePicture needs.
inline constexpr std::size_t kPictureSignatureBytes = 16;

// Whether a file that begins with head is a picture of a format read here: PNG, JPEG, BMP, PBM,
// PGM, PPM, TIFF or WebP.
bool LooksLikePicture(std::span<const unsigned char> head);

// Empty when a picture of width x height is within the bounds above, else why not ("declares a
// picture of 40000x40000 pixels (...)"); for a video's declared size too.
std::string PictureSizeProblem(std::uint64_t width, std::uint64_t height);

// How decoded pictures come: always 8-bit BGR (turned upright as a JPEG's EXIF orientation says),
// or as stored (grey, BGR or BGRA; 16-bit samples brought to 8).
enum class PictureChannels { Bgr, AsStored };

// Decodes a whole file's bytes. Empty when decoded, else why not, without the file's name
// ("declares a picture of 40000x40000 pixels (...)"). Never throws.
std::string DecodePicture(std::span<const unsigned char> bytes, PictureChannels channels, cv::Mat& picture);

// Reads path through the safe reader (a regular file, opened without waiting, at most
// kMaxPictureFileBytes) and decodes it. Empty when decoded, else why not, without the path.
std::string ReadPicture(const std::string& path, PictureChannels channels, cv::Mat& picture);

}  // namespace pose
