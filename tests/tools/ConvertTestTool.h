#pragma once
// Running the built model tool from a test, as a user would, with its output captured.
#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs sorvelin-model with the arguments (each passed as one word); the captured streams go
// through files in scratch, which must exist. shellPrefix runs first in the same shell (limits).
ToolRun RunModelTool(const std::vector<std::string>& arguments,
                     const std::filesystem::path& scratch, const std::string& shellPrefix = "");

// A file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// Every file in a folder, by name, for checking what a run left behind.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);
