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
// through files in scratch, which must exist.
ToolRun RunModelTool(const std::vector<std::string>& arguments,
                     const std::filesystem::path& scratch);

// Every file in a folder, by name, for checking what a run left behind.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);
