#pragma once
// Writing the tools' output files so that a failure loses nothing: each file is written whole
// under a temporary name beside its target (every write and the close checked, then synced), and
// only when all of them are written are they renamed over their targets. Until then the targets
// keep what they held; a batch that is not committed leaves no temporary behind. A target that
// exists must be a regular file: a folder, a device, a FIFO, a socket or a symbolic link (which is
// not followed) is refused with a message and left as it is. Messages name the target, never the
// temporary.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();  // removes the temporaries of a batch that was not committed
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // False with a message when the file cannot be written in full.
  bool Stage(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
             std::string& error);
  // Renames every staged file onto its target.
  bool Commit(std::string& error);

 private:
  struct Staged {
    std::filesystem::path target;
    std::filesystem::path temporary;
  };
  std::vector<Staged> staged_;
};

// One file, written the same way.
bool WriteWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    std::string& error);
