// info: loads a model file as the program does and prints what it holds.
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "model/ModelFileFormat.h"
#include "model/ModelLoader.h"
#include "platform/Text.h"
#include "tools/ToolText.h"
#include "tools/ToolVerb.h"
#include "tools/check/ModelDiagnosis.h"

namespace {

// Carries out the info verb: it loads one model file and prints its contents as text lines or as a
// single JSON object. ParseOptions reads the arguments, RunInfo loads the model together with a
// ModelLoadReport, and either PrintText or PrintJson writes the result. Both printers draw on the
// same small helpers for names, children and blend data, so a change in what is shown usually has
// to be made in both. A failed load is still printed, as a status and a reason.
constexpr std::string_view kUsage =
    "usage: sorvelin-model info MODEL [--json] [--vertices]\n"
    "\n"
    "Loads MODEL as the program does (no window needed) and prints the load status and, for a\n"
    "loaded model, its vertex format, counts, subsets, anchor, present bones, skin-point count and\n"
    "whether the nine joint bones are all there (and which are missing). A file that does not\n"
    "load gets the reason: the section and byte where it went wrong, or the texture file.\n"
    "\n"
    "  --json      print one JSON object instead of lines of text\n"
    "  --vertices  also print every vertex's blend indices and weights after loading\n"
    "\n"
    "Exit status: 0 loaded, 1 load failed, 2 bad usage.\n";

// The file is a view into the command-line argument and not a copy, so the arguments must outlive
// it.
struct InfoOptions {
  std::string_view file;
  bool json = false;
  bool vertices = false;
  bool help = false;
};

// The options, or none after reporting what is wrong on err.
std::optional<InfoOptions> ParseOptions(std::span<const std::string_view> arguments,
                                        std::ostream& err) {
  InfoOptions options;
  bool haveFile = false;
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--vertices") {
      options.vertices = true;
    } else if (argument.starts_with("--")) {
      err << "sorvelin-model info: unknown option '" << argument << "'\n";
      return std::nullopt;
    } else if (haveFile) {
      err << "sorvelin-model info: one MODEL only\n";
      return std::nullopt;
    } else {
      // Only a double dash marks an option, so a name such as "-x" is taken as the model file.
      options.file = argument;
      haveFile = true;
    }
  }
  // MODEL may be left out when help is asked for, so that "--help" works alone.
  if (!haveFile && !options.help) {
    err << "sorvelin-model info: MODEL is missing\n";
    return std::nullopt;
  }
  return options;
}

// A vertex stores one weight fewer than it has indices, so the two printed lists differ in length
// by one.
struct VertexBlend {
  std::uint8_t indices[kMaxInfluences];
  float weights[kMaxInfluences - 1];
};

// Finds the vertex by its stride: with 48 bytes each, vertex 2 would start at byte 96. The vertex
// must be below GetNumVertices, as nothing here checks it. The fields are copied out with memcpy
// because raw bytes need not be aligned for floats.
VertexBlend BlendOf(const ManagedMesh& mesh, std::uint32_t vertex) {
  const std::uint8_t* bytes =
      mesh.VertexData() + static_cast<std::size_t>(vertex) * mesh.GetStride();
  VertexBlend blend;
  std::memcpy(blend.weights, bytes + model_file::kBlendWeightsOffset, sizeof blend.weights);
  std::memcpy(blend.indices, bytes + model_file::kBlendIndicesOffset, sizeof blend.indices);
  return blend;
}

std::string BoneName(const Bone& bone) {
  // The array's size is passed as the limit, because a name that fills the whole array has no
  // terminator to stop at.
  return ToUtf8(std::u16string_view(bone.name, BoundedLength(bone.name, kBoneNameUnits)));
}

std::string TexturePath(const ModelSubset& subset) {
  return ToUtf8(
      std::u16string_view(subset.texturePath, BoundedLength(subset.texturePath, kTexturePathUnits)));
}

// The list ends at the first -1 or at the end of the array: {4, 7, -1, 9} gives 4 and 7.
std::vector<std::int32_t> ChildrenOf(const Bone& bone) {
  std::vector<std::int32_t> children;
  for (std::int32_t child : bone.children) {
    if (child == -1) break;
    children.push_back(child);
  }
  return children;
}


// A list of numbers with a separator, each through format.
template <typename Values, typename Format>
std::string Joined(const Values& values, std::string_view separator, Format format) {
  std::string out;
  // A flag and not a test for empty output, since the first value may itself format to nothing and
  // still needs a separator after it.
  bool first = true;
  for (const auto& value : values) {
    if (!first) out += separator;
    out += format(value);
    first = false;
  }
  return out;
}

// Taking a wide integer makes the 8-bit blend indices come out as numbers; streamed directly they
// would print as characters.
std::string IntegerText(std::int64_t value) { return std::to_string(value); }
// Lets Joined take strings that need no formatting.
std::string Same(const std::string& text) { return text; }

void PrintText(HRESULT status, const ModelLoadReport& report, BoneModel& model, bool withVertices,
               std::ostream& out) {
  // HRESULT is signed and negative on failure; the cast keeps its 32 bits for the hex form.
  out << "status " << HexCode(static_cast<std::uint32_t>(status), 8) << '\n';
  // Must come before the mesh is dereferenced below, since only a loaded model can be counted on
  // to have one.
  if (Failed(status)) {
    out << "reason " << DescribeLoadFailure(status, report) << '\n';
    return;
  }
  const ManagedMesh& mesh = *model.mesh;
  out << "vertexFormat " << HexCode(model.vertexFormat, 4) << '\n'
      << "vertices " << mesh.GetNumVertices() << '\n'
      << "faces " << mesh.GetNumFaces() << '\n'
      << "subsets " << model.subsetCount << '\n';
  for (std::int32_t i = 0; i < model.subsetCount; ++i) {
    const ModelSubset& subset = model.subsets[static_cast<std::size_t>(i)];
    const ColorValue& diffuse = subset.material.Diffuse;
    // The texture pointer decides what is shown: without a texture the line says none, whatever
    // the path field holds.
    out << "subset " << i << " diffuse " << TextNumber(diffuse.r) << ' ' << TextNumber(diffuse.g)
        << ' ' << TextNumber(diffuse.b) << ' ' << TextNumber(diffuse.a) << " texture "
        << (subset.texture ? JsonQuoted(TexturePath(subset)) : "none") << '\n';
  }
  out << "anchor " << TextNumber(model.anchor.x) << ' ' << TextNumber(model.anchor.y) << ' '
      << TextNumber(model.anchor.z) << '\n';
  // Bones may leave gaps in the table, so every slot is visited and the printed slot is the
  // position in the table, not a running count.
  for (int slot = 0; slot < kMaxBones; ++slot) {
    const Bone& bone = model.bones[slot];
    if (!bone.present) continue;
    const std::vector<std::int32_t> children = ChildrenOf(bone);
    out << "bone " << slot << " index " << bone.index << " name " << JsonQuoted(BoneName(bone))
        << " children " << (children.empty() ? "none" : Joined(children, " ", IntegerText))
        << '\n';
  }
  const std::vector<std::string> missing = MissingJointBones(model);
  out << "skinPoints " << model.skinPointCount << '\n'
      << "jointsComplete " << (missing.empty() ? "yes" : "no") << '\n';
  // This line appears only when something is missing, whereas the JSON form has the list every
  // time, empty if need be.
  if (!missing.empty()) out << "missingJointBones " << Joined(missing, " ", Same) << '\n';
  if (!withVertices) return;
  for (std::uint32_t v = 0; v < mesh.GetNumVertices(); ++v) {
    const VertexBlend blend = BlendOf(mesh, v);
    out << "vertex " << v << " indices " << Joined(blend.indices, " ", IntegerText)
        << " weights " << Joined(blend.weights, " ", TextNumber) << '\n';
  }
}

void PrintJson(HRESULT status, const ModelLoadReport& report, BoneModel& model, bool withVertices,
               std::ostream& out) {
  out << "{\"status\":" << JsonQuoted(HexCode(static_cast<std::uint32_t>(status), 8));
  if (Failed(status)) {
    // Closes the object here, so a failed load still prints complete JSON, with only status and
    // reason in it.
    out << ",\"reason\":" << JsonQuoted(DescribeLoadFailure(status, report)) << "}\n";
    return;
  }
  const ManagedMesh& mesh = *model.mesh;
  out << ",\"vertexFormat\":" << JsonQuoted(HexCode(model.vertexFormat, 4))
      << ",\"vertices\":" << mesh.GetNumVertices() << ",\"faces\":" << mesh.GetNumFaces()
      << ",\"subsets\":[";
  for (std::int32_t i = 0; i < model.subsetCount; ++i) {
    const ModelSubset& subset = model.subsets[static_cast<std::size_t>(i)];
    const ColorValue& diffuse = subset.material.Diffuse;
    const float rgba[] = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    out << (i > 0 ? "," : "") << "{\"diffuse\":[" << Joined(rgba, ",", JsonNumber)
        << "],\"texture\":" << (subset.texture ? JsonQuoted(TexturePath(subset)) : "null") << '}';
  }
  const float anchor[] = {model.anchor.x, model.anchor.y, model.anchor.z};
  out << "],\"anchor\":[" << Joined(anchor, ",", JsonNumber) << "],\"bones\":[";
  // The slot number cannot decide the comma, because empty slots are skipped: with bones in slots
  // 2 and 5 only, the comma belongs before 5 and not before 2.
  bool first = true;
  for (int slot = 0; slot < kMaxBones; ++slot) {
    const Bone& bone = model.bones[slot];
    if (!bone.present) continue;
    out << (first ? "" : ",") << "{\"slot\":" << slot << ",\"index\":" << bone.index
        << ",\"name\":" << JsonQuoted(BoneName(bone)) << ",\"children\":["
        << Joined(ChildrenOf(bone), ",", IntegerText) << "]}";
    first = false;
  }
  const std::vector<std::string> missing = MissingJointBones(model);
  out << "],\"skinPoints\":" << model.skinPointCount
      << ",\"jointsComplete\":" << (missing.empty() ? "true" : "false")
      << ",\"missingJointBones\":[" << Joined(missing, ",", JsonQuoted) << ']';
  // The blend key is left out altogether unless vertices were asked for, so a reader must not
  // expect it.
  if (withVertices) {
    out << ",\"blend\":[";
    for (std::uint32_t v = 0; v < mesh.GetNumVertices(); ++v) {
      const VertexBlend blend = BlendOf(mesh, v);
      out << (v > 0 ? "," : "") << "{\"indices\":[" << Joined(blend.indices, ",", IntegerText)
          << "],\"weights\":[" << Joined(blend.weights, ",", JsonNumber) << "]}";
    }
    out << ']';
  }
  out << "}\n";
}

int RunInfo(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  const std::optional<InfoOptions> options = ParseOptions(arguments, err);
  if (!options) {
    err << kUsage;
    return kExitUsage;
  }
  if (options->help) {
    out << kUsage;
    return kExitSuccess;
  }
  std::u16string path;
  // A name that cannot be converted counts as bad usage, status 2, and no load is tried.
  if (!WidenFromUtf8(options->file, path)) {
    err << "sorvelin-model info: MODEL is not UTF-8\n";
    return kExitUsage;
  }
  // Large: the bone table and palette are embedded.
  auto model = std::make_unique<BoneModel>();
  ModelLoadReport report;
  // The first argument is null because there is no window or device here; the report receives the
  // details that explain a failure.
  const HRESULT status = LoadBoneModel(nullptr, path, *model, &report);
  // Printed whether or not the load worked, so out gets the status and reason, and err then gets a
  // short line as well.
  if (options->json) {
    PrintJson(status, report, *model, options->vertices, out);
  } else {
    PrintText(status, report, *model, options->vertices, out);
  }
  if (Failed(status)) {
    err << "sorvelin-model info: cannot load " << options->file << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

// Const objects are private to their file unless declared extern, and this entry has to be
// reachable from outside.
extern const ToolVerb kInfoVerb;
const ToolVerb kInfoVerb{"info", "print what a model file holds", RunInfo};
