// generate: writes the bundled sample content (configuration, three models with their textures,
// the stage background) into a product folder.
#include <string>

#include "tools/ToolVerb.h"
#include "tools/content/ContentPackage.h"

namespace {

// Carries out the generate verb: it accepts exactly one folder name and hands it to
// WriteContentPackage, which does the writing. Success prints nothing, and a failure prints the
// error it got back.
constexpr std::string_view kUsage =
    "usage: sorvelin-model generate FOLDER\n"
    "\n"
    "Writes the bundled content into FOLDER, creating it when missing: Sorvelin.ini naming the\n"
    "CENTER, LEFT and RIGHT models and the BACK image, the three sample models (Aria.vks,\n"
    "Tock.vks, Bumble.vks), their textures and the stage background Stage.png.\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be written, 2 bad usage.\n";

int RunGenerate(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  // All arguments are searched for help before they are counted, so help is answered even beside a
  // wrong number of folders.
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      out << kUsage;
      return kExitSuccess;
    }
  }
  // The count is tested first, which keeps arguments[0] from being read when there is none. An
  // empty name or one starting with a dash is refused as well.
  if (arguments.size() != 1 || arguments[0].empty() || arguments[0].starts_with("-")) {
    err << "sorvelin-model generate: exactly one FOLDER is wanted\n";
    return kExitUsage;
  }
  std::string error;
  if (!content::WriteContentPackage(std::string(arguments[0]), error)) {
    err << "sorvelin-model generate: " << error << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

// Gives the const object external linkage, which it would otherwise lack.
extern const ToolVerb kGenerateVerb;
const ToolVerb kGenerateVerb{"generate", "write the bundled sample content into a folder",
                             RunGenerate};
