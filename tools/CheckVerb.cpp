// check: runs the program's start-up steps without showing a window and names every fault it
// finds, the first one being where the program would stop with "Initialize Error".
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "tools/ToolVerb.h"
#include "tools/check/CheckReport.h"
#include "tools/check/ContentCheck.h"
#include "tools/check/GraphicsCheck.h"
#include "tools/check/SensorCheck.h"

namespace {

// Carries out the check verb: it settles on a product folder, runs the start-up checks one after
// another and prints what they found. All the checks write to one CheckReport, which at the end
// supplies both the printed lines and the exit status. The content paths go from the configuration
// check to the model and image checks. The tool reaches this code through the kCheckVerb entry,
// which names RunCheck.
constexpr std::string_view kUsage =
    "usage: sorvelin-model check [FOLDER]\n"
    "\n"
    "Goes through Sorvelin's start-up as the program does, without showing a window, and prints\n"
    "one line a step: the configuration file FOLDER/Sorvelin.ini and its four values; the\n"
    "OpenNI registry ($OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml, else the system's), the\n"
    "depth and user generators it offers and whether the sensor session opens; OpenGL 3.3 and\n"
    "the skin-mesh effect; the CENTER, LEFT and RIGHT models (where and why a file does not\n"
    "load, a missing texture, missing joint bones); the status sprite sheet and the BACK image.\n"
    "It goes on past a fault, so that every fault it can see is named; the first is where\n"
    "Sorvelin stops with \"Initialize Error\".\n"
    "\n"
    "FOLDER defaults to the product folder beside the tool (Sorvelin/ next to sorvelin-model,\n"
    "where the program looks for it).\n"
    "\n"
    "Exit status: 0 no fault, 1 a fault, 2 bad usage.\n";

// The product folder beside this executable, as the program finds its own.
bool DefaultFolder(std::filesystem::path& folder) {
  TextBuffer executable;
  if (Failed(GetExecutablePath(executable))) return false;
  // A tool at /opt/bin/sorvelin-model gives /opt/bin/Sorvelin. When the executable's path cannot
  // be had, folder is left as it was.
  folder = std::filesystem::path(ToUtf8(View(executable))).parent_path() / "Sorvelin";
  return true;
}

int RunCheck(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  std::filesystem::path folder;
  bool haveFolder = false;
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      out << kUsage;
      return kExitSuccess;
    }
    if (argument.starts_with("-") || haveFolder) {
      err << "sorvelin-model check: "
          << (haveFolder ? "one FOLDER only" : "unknown option '" + std::string(argument) + "'")
          << '\n'
          << kUsage;
      return kExitUsage;
    }
    folder = std::string(argument);
    haveFolder = true;
  }
  if (!haveFolder && !DefaultFolder(folder)) {
    err << "sorvelin-model check: the tool's own folder cannot be found; name FOLDER\n";
    return kExitUsage;
  }

  // The header first, so that nothing a library prints while the steps run comes before it.
  out << "Sorvelin start-up check of " << folder.string() << std::endl;
  CheckReport report;
  ContentPaths paths;
  // The program's order: configuration, sensor, device and effect, models, textures.
  CheckConfiguration(folder, report, paths);
  CheckSensor(report);
  CheckGraphics(report);
  CheckModels(paths, report);
  CheckImages(paths, report);
  report.Print(out);
  return report.HasFault() ? kExitFailure : kExitSuccess;
}

}  // namespace

// A const object at namespace scope is private to its file by default; this declaration gives it
// external linkage so that other files can refer to it.
extern const ToolVerb kCheckVerb;
const ToolVerb kCheckVerb{"check", "say why Sorvelin does or does not start", RunCheck};
