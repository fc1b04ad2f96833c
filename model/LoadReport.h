#pragma once
// Why a model file did not load, in words for the person who made it. The loader fills one only
// when asked; its statuses stay what they are.
#include <cstdint>
#include <string>

struct ModelLoadReport {
  std::string section;              // the part of the file being read, e.g. "subset 2 texture"
  std::uint64_t sectionOffset = 0;  // the byte at which that part starts
  std::string reason;               // what was wrong there
  std::string texturePath;          // the texture file the load stopped at (UTF-8), if any
};
