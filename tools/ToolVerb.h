#pragma once
// One verb of the model tool. A verb lives in its own file, which defines its ToolVerb, and is
// listed in the dispatcher's table in ModelTool.cpp.
#include <ostream>
#include <span>
#include <string_view>

// Exit statuses that every verb shares.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ToolVerb {
  std::string_view name;
  std::string_view summary;  // one line for the tool's list of verbs
  // Runs the verb on the arguments after its name; returns the process's exit status. Every verb
  // answers --help with its usage on out and kExitSuccess.
  int (*run)(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);
};
