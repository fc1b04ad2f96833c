// sorvelin-model: inspect and build model files. Each verb is one file; list it here.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/ToolVerb.h"

// A verb declared here also needs its entry in kVerbs, or it is neither listed nor found.
extern const ToolVerb kInfoVerb;
extern const ToolVerb kGenerateVerb;
extern const ToolVerb kConvertVerb;
extern const ToolVerb kPreviewVerb;
extern const ToolVerb kCheckVerb;

namespace {

// Holds addresses, not copies, so the table does not depend on the order in which the files'
// objects are initialised.
const ToolVerb* const kVerbs[] = {
    &kInfoVerb,
    &kGenerateVerb,
    &kConvertVerb,
    &kPreviewVerb,
    &kCheckVerb,
};

void PrintUsage(std::ostream& out) {
  out << "usage: sorvelin-model VERB [ARGUMENTS]\n\nverbs:\n";
  for (const ToolVerb* verb : kVerbs) {
    // Pads names to ten columns: "preview" has 7 characters and gets 3 spaces, while a name of ten
    // or more still gets one.
    out << "  " << verb->name << std::string(verb->name.size() < 10 ? 10 - verb->name.size() : 1, ' ')
        << verb->summary << '\n';
  }
  out << "\n'sorvelin-model VERB --help' describes a verb's arguments;"
         " 'sorvelin-model --version' prints the version.\n";
}

const ToolVerb* FindVerb(std::string_view name) {
  for (const ToolVerb* verb : kVerbs) {
    if (verb->name == name) return verb;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Has to come before the checks below, which read arguments[0].
  if (arguments.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    PrintUsage(std::cout);
    return kExitSuccess;
  }
  if (arguments[0] == "--version") {
    std::cout << "sorvelin-model " << SORVELIN_VERSION << '\n';
    return kExitSuccess;
  }
  const ToolVerb* verb = FindVerb(arguments[0]);
  if (verb == nullptr) {
    std::cerr << "sorvelin-model: unknown verb '" << arguments[0] << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  // The verb sees just what follows its own name, and its result becomes the exit status.
  const int status = verb->run(std::span(arguments).subspan(1), std::cout, std::cerr);
  std::cout.flush();
  return status;
}
