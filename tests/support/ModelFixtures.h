#pragma once
// Small model files for tests, built on the model file writer: a well-formed character to start
// from, the byte offsets of its sections for patching malformed cases, and scratch folders.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/ModelFileWriter.h"

// A well-formed model in the given vertex format: four vertices, two faces in one untextured
// subset, the nine joint bones in slots 0 to 8 (the torso is the root; each shoulder and hip
// hangs below it with its elbow or knee below that) with bind matrices that agree, and three
// skin points (one bone, two bones, none) driving the vertices.
ModelFileContent SmallModel(std::uint32_t vertexFormat = 0x100C);

// Where each section of content's file starts, and the file's size.
struct ModelFileOffsets {
  std::size_t subsetCount = 0;
  std::size_t subsets = 0;
  std::size_t vertexCount = 0;
  std::size_t faceCount = 0;
  std::size_t vertexFormat = 0;
  std::size_t vertices = 0;
  std::size_t indices = 0;
  std::size_t faceSubsets = 0;
  std::size_t anchor = 0;
  std::size_t bones = 0;
  std::size_t skinPointCount = 0;
  std::size_t skinPoints = 0;
  std::size_t skinPositions = 0;
  std::size_t vertexSkinPoints = 0;
  std::size_t endMarker = 0;
  std::size_t size = 0;
};
ModelFileOffsets OffsetsOf(const ModelFileContent& content);

// Overwrites little-endian values in a serialized file.
void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value);
void PutUint32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
void PutUint16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);

// Writes a small RGBA PNG of the given size (all texels the same colour). False on failure.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::uint8_t (&rgba)[4]);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Each instance is unique, so tests may run in parallel.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full path of name inside the folder, as UTF-16 for the loader.
  std::u16string File(const std::string& name) const;
  // Writes bytes to name inside the folder and returns the file's full path as UTF-16.
  std::u16string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};
