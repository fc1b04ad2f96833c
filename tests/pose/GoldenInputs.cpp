/*
 * Draws the fixed input pictures from integer formulas and picks expected numbers out of golden
 * files by plain text search, without parsing the rest of the file.
 */
#include "tests/pose/GoldenInputs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pose_test {

namespace {

// Stays within 0 to 255 for c from 0 to 2: the first two kinds are masked, and the last gives 0 to
// 200.
int Pattern(int kind, int size, int x, int y, int c) {
  switch (kind) {
    case 0: return ((x * x + 3 * y * y + 4000 * c) >> 6) & 255;
    case 1: return ((x * 7 + y * 13 + c * 29) ^ (x * y >> 5)) & 255;
    default: {
      const int dx = x - (size >> 1), dy = y - (size >> 2);
      // An ellipse centred at half the width and a quarter of the height. For size 256 the bound
      // is 4096, so it reaches about 64 pixels sideways and 32 up and down.
      const bool inside = dx * dx + 4 * dy * dy < (size * size >> 4);
      return inside ? (200 - c * 40) : ((((x >> 4) + (y >> 4)) & 1) * 160 + c * 20);
    }
  }
}

}  // namespace

cv::Mat GoldenInput(int kind, int size, float low, float high) {
  const int shape[] = {1, 3, size, size};
  cv::Mat blob(4, shape, CV_32F);
  float* values = blob.ptr<float>();
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const float unit = static_cast<float>(Pattern(kind, size, x, y, c)) / 255.0f;
        // Planes follow one another: size 256, c 1, y 2, x 3 gives index 258 * 256 + 3 = 66051.
        values[(c * size + y) * size + x] = low + (high - low) * unit;
      }
    }
  }
  return blob;
}

std::vector<std::vector<double>> GoldenValues(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  // The colon must directly follow the closing quote to match.
  const std::string marker = "\"" + key + "\":";
  std::vector<std::vector<double>> found;
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    const char* cursor = text.c_str() + at + marker.size();
    std::vector<double> numbers;
    const bool array = *cursor == '[';
    if (array) ++cursor;
    while (true) {
      char* end = nullptr;
      const double value = std::strtod(cursor, &end);
      // No number here, as in an empty array, still adds an empty entry to found.
      if (end == cursor) break;
      numbers.push_back(value);
      cursor = end;
      if (!array || *cursor != ',') break;
      ++cursor;
    }
    found.push_back(numbers);
  }
  return found;
}

}  // namespace pose_test
