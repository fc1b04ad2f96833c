#pragma once
// A private folder for a fuzz target's files, in memory (/dev/shm) where the machine has it, and
// removed with everything in it when the process ends normally. The readers under test take
// paths, so each input is written to a file here before it is read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class FuzzScratch {
 public:
  FuzzScratch();
  ~FuzzScratch();
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Replaces the file name in this folder with exactly these bytes; returns its full path.
  // Aborts when the file cannot be written: a fuzz run that reads stale input proves nothing.
  std::filesystem::path Write(const std::string& name, const std::uint8_t* data,
                              std::size_t size) const;

 private:
  std::filesystem::path path_;
};

// The process's one scratch folder.
const FuzzScratch& SharedScratch();

// Stops the run when a reader broke one of its promises, so that the fuzzer keeps the input.
void Require(bool condition, const char* what);
