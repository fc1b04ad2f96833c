/*
 * Builds one shell command line from quoted words, runs it to completion with both streams
 * redirected into scratch files, then reads those files back into the result. The fixed file names
 * mean two runs must not share a scratch folder at once.
 */
#include "tests/tools/ConvertTestTool.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Single quotes for the shell; a quote inside becomes '\''.
std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ToolRun RunModelTool(const std::vector<std::string>& arguments,
                     const std::filesystem::path& scratch, const std::string& shellPrefix) {
  const std::filesystem::path out = scratch / "tool.out", err = scratch / "tool.err";
  // The prefix stays unquoted so the shell interprets it, and it must bring its own separator, as
  // in "ulimit -t 5; ".
  std::string command = shellPrefix + ShellWord(SORVELIN_MODEL_TOOL);
  // Appended, not added: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + string.
  for (const std::string& argument : arguments) command.append(" ").append(ShellWord(argument));
  command.append(" >").append(ShellWord(out.string())).append(" 2>").append(ShellWord(err.string()));
  ToolRun run;
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code; -1 marks a shell that did not exit
  // normally.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(out);
  run.err = ReadBytes(err);
  // Removed so that a later FilesIn(scratch) lists only what the tool left.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}
