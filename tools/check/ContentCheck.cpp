/*
 * Checks the content of a product folder by reading its configuration file and loading the models
 * and images named there. CheckConfiguration has to run first: it fills the ContentPaths that
 * CheckModels and CheckImages work from, both the paths and the findings about odd lines. A path
 * that could not be read stays empty, and the later checks pass over it in silence because its
 * fault has already been reported. A failure ends the item it concerns, and the remaining items
 * are still checked. A failed load repeats the findings about its key, so that cause and effect
 * stand together.
 */
#include "tools/check/ContentCheck.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "model/ModelLoader.h"
#include "platform/Ini.h"
#include "platform/Resources.h"
#include "platform/SafeFile.h"
#include "render/ManagedMesh.h"
#include "render/Texture.h"
#include "tools/ToolText.h"
#include "tools/check/ModelDiagnosis.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigurationFile = "Sorvelin.ini";

struct ConfigurationValue {
  const char* section;
  const char* key;
  // A pointer to member, so that a row of kValues says both which key to read and which field of
  // ContentPaths receives the result.
  fs::path ContentPaths::*path;
};
constexpr std::string_view kModelKeys[] = {"CENTER", "LEFT", "RIGHT"};
constexpr std::string_view kImageKeys[] = {"BACK"};
// Lists the same sections and keys as kValues, and the two have to change together: a key added
// only there would be diagnosed as one the section does not have.
constexpr KnownSection kSections[] = {
    {"VELKOSTRANDI_FILE_NAME", kModelKeys},
    {"IMAGE_FILE_NAME", kImageKeys},
};

constexpr ConfigurationValue kValues[] = {
    {"VELKOSTRANDI_FILE_NAME", "CENTER", &ContentPaths::center},
    {"VELKOSTRANDI_FILE_NAME", "LEFT", &ContentPaths::left},
    {"VELKOSTRANDI_FILE_NAME", "RIGHT", &ContentPaths::right},
    {"IMAGE_FILE_NAME", "BACK", &ContentPaths::back},
};

std::string HexStatus(HRESULT status) {
  char text[16];
  // Ten characters and the terminator fit the 16 bytes. The cast prints a negative status by its
  // bit pattern, so -1 becomes 0xFFFFFFFF.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// Where a value leads, or an empty string when it leads to a regular file.
std::string PathFault(const fs::path& path) {
  std::error_code error;
  // The error_code overloads answer false on an error instead of throwing, so a path whose folder
  // may not be searched is also reported as no such file.
  if (!fs::exists(path, error)) return "no such file: " + path.string();
  if (!fs::is_regular_file(path, error)) return "not a regular file: " + path.string();
  // Permission shows only when the file is opened, so this comes last, after the tests that give a
  // more exact reason.
  if (!OpenRegularFile(path.string(), FileAccess::Read).file.IsOpen()) {
    return "cannot be read: " + path.string();
  }
  return "";
}

bool CheckConfigurationFile(const fs::path& file, CheckReport& report) {
  const std::string fault = PathFault(file);
  if (!fault.empty()) {
    report.Fault("configuration", fault + " (every value reads as empty)");
    return false;
  }
  report.Pass("configuration", file.string());
  return true;
}

// The value of one key, or none after reporting why it cannot be had.
bool ReadValue(const fs::path& file, const ConfigurationValue& value, std::string& text,
               CheckReport& report) {
  TextBuffer buffer;
  const HRESULT status = ReadProfileString(ToUtf16(value.section), ToUtf16(value.key),
                                           ToUtf16(file.string()), buffer);
  if (Failed(status)) {
    report.Fault(value.key, "cannot be read from " + file.filename().string() + " (status " +
                                HexStatus(status) + "): a line too long or not UTF-8?");
    return false;
  }
  // A missing key is no failure at this point: it arrives as empty text, which CheckConfiguration
  // reports as not set.
  text = ToUtf8(View(buffer));
  return true;
}

// The configuration's findings about key, as a clause to follow a fault; empty when none.
std::string FindingsAbout(const ContentPaths& paths, std::string_view key) {
  std::string text;
  for (const ConfigurationFinding& finding : paths.findings) {
    if (finding.key == key) text += "; " + finding.text;
  }
  return text;
}

// Reports what the file holds that is not read as it looks, and keeps it for the faults.
void DiagnoseConfigurationFile(const fs::path& file, CheckReport& report, ContentPaths& paths) {
  constexpr std::size_t kLargestProfileBytes = 1 << 20;
  const std::string text = ReadRegularFile(file.string(), kLargestProfileBytes).bytes;
  paths.findings = DiagnoseConfiguration(text, kSections);
  for (const ConfigurationFinding& finding : paths.findings) {
    report.Note("configuration", finding.text);
  }
}

std::string ModelSummary(const BoneModel& model) {
  return "vertex format " + HexCode(model.vertexFormat, 4) +
         ", " + std::to_string(model.mesh->GetNumVertices()) + " vertices, " +
         std::to_string(model.mesh->GetNumFaces()) + " faces, " +
         std::to_string(model.subsetCount) + (model.subsetCount == 1 ? " subset" : " subsets") +
         ", the nine joint bones";
}

void CheckModel(const char* key, const fs::path& path, const ContentPaths& paths,
                CheckReport& report) {
  if (path.empty()) return;  // reported with the configuration
  const std::string label = path.filename().string() + ": ";
  auto model = std::make_unique<BoneModel>();  // large: the bone table is embedded
  ModelLoadReport loadReport;
  const HRESULT status = LoadBoneModel(nullptr, ToUtf16(path.string()), *model, &loadReport);
  if (Failed(status)) {
    // The path is examined only after a failed load. A fault there, such as a missing file, is
    // plainer than the loader's account and replaces it; an empty answer leaves the explanation to
    // loadReport.
    const std::string fault = PathFault(path);
    report.Fault(key, label + (fault.empty() ? DescribeLoadFailure(status, loadReport) : fault) +
                          " (status " + HexStatus(status) + ")" + FindingsAbout(paths, key));
    return;
  }
  const std::vector<std::string> missing = MissingJointBones(*model);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    report.Fault(key, label + "no bone named " + names);
    return;
  }
  report.Pass(key, label + ModelSummary(*model));
}

std::string ImageSize(const Texture& texture) {
  return std::to_string(texture.Width()) + "x" + std::to_string(texture.Height());
}

}  // namespace

void CheckConfiguration(const fs::path& folder, CheckReport& report, ContentPaths& paths) {
  const fs::path file = folder / kConfigurationFile;
  const bool present = CheckConfigurationFile(file, report);
  if (present) DiagnoseConfigurationFile(file, report, paths);
  for (const ConfigurationValue& value : kValues) {
    std::string text;
    // Without the file no value is read, as that one fault covers all four; ReadValue reports its
    // own failures. Either way the path is left unset.
    if (!present || !ReadValue(file, value, text, report)) continue;
    if (text.empty()) {
      std::string reasons;
      // Unlike FindingsAbout, this also takes in the unknown keys of the section, since a misspelt
      // key is a likely reason for an empty value.
      for (const ConfigurationFinding* finding :
           FindingsForUnsetKey(paths.findings, value.section, value.key)) {
        reasons += "; " + finding->text;
      }
      report.Fault(value.key, std::string("not set in [") + value.section + "] of " +
                                  kConfigurationFile + reasons);
      continue;
    }
    // Joined as the program joins them: relative to the folder, whatever the value holds.
    paths.*value.path = fs::path(folder.string() + "/" + text);
  }
}

void CheckModels(const ContentPaths& paths, CheckReport& report) {
  CheckModel("CENTER", paths.center, paths, report);
  CheckModel("LEFT", paths.left, paths, report);
  CheckModel("RIGHT", paths.right, paths, report);
}

void CheckImages(const ContentPaths& paths, CheckReport& report) {
  std::unique_ptr<Texture> texture;
  if (Failed(CreateTextureFromMemory(nullptr, FindResource("PNG_APP"), texture))) {
    report.Fault("PNG_APP", "the status sprite sheet is not among the resources");
  } else {
    report.Pass("PNG_APP", "the status sprite sheet, " + ImageSize(*texture));
  }
  if (paths.back.empty()) return;
  const std::string label = paths.back.filename().string() + ": ";
  // Reuses the holder of the sprite sheet, whose size has been reported by now.
  const HRESULT status = CreateTextureFromFile(nullptr, ToUtf16(paths.back.string()), texture);
  if (Failed(status)) {
    const std::string fault = PathFault(paths.back);
    report.Fault("BACK", label + (fault.empty() ? "cannot be read as an image" : fault) +
                             FindingsAbout(paths, "BACK"));
    return;
  }
  report.Pass("BACK", label + ImageSize(*texture));
}
