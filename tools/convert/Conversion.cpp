/*
 * Turns a rigged scene into model file content in memory, then writes that content out as a
 * separate step. The conversion runs in a fixed order, since each stage feeds the next: import,
 * joints, facing, placement and re-posing, skeleton reduction, materials, assembly. Scene, joint
 * table, placement and repose are handed along by reference, and a stage that fails fills the
 * error text and ends the run. Along the way the report helpers append lines to the same result
 * object that receives the geometry, so report order follows stage order.
 */
#include "tools/convert/Conversion.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "platform/SafeFile.h"
#include "tools/StagedFiles.h"
#include "tools/convert/Facing.h"
#include "tools/convert/JointMap.h"
#include "tools/convert/JointNaming.h"
#include "tools/convert/ModelAssembly.h"
#include "tools/convert/Reposing.h"
#include "tools/convert/SkeletonReduction.h"
#include "tools/convert/SourceScene.h"

namespace convert {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Keeps six significant digits and drops trailing zeros: 100.0 becomes "100", 0.0254 stays
// "0.0254", and 1234567 becomes "1.23457e+06".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

const std::string& NameOf(const SourceScene& scene, int node) {
  return scene.nodes[static_cast<std::size_t>(node)].name;
}

constexpr std::size_t kMaxMapFileBytes = 1024 * 1024;

// Fills the joint table in two passes, mapping file first and bone names second, then checks it. A
// negative entry means the joint has not been found. On failure the table may be partly filled, so
// callers must not use it.
bool FindJoints(const ConvertOptions& options, const SourceScene& scene, JointNodes& joints,
                std::string& error) {
  if (options.mapFile) {
    const FileContents text = ReadRegularFile(options.mapFile->string(), kMaxMapFileBytes);
    if (text.problem != FileProblem::None) {
      error = "cannot read the mapping file " + options.mapFile->string() + ": " + text.reason;
      return false;
    }
    std::vector<MappedJoint> map;
    // The map is applied only if it parsed. Either step leaves its own message in error, which the
    // next line then prefixes with the file's path.
    if (!ParseJointMap(text.bytes, map, error) || !ApplyJointMap(map, scene, joints, error)) {
      error = "mapping file " + options.mapFile->string() + ", " + error;
      return false;
    }
  }
  FindJointsByName(scene, options.namePrefixes, joints);

  std::string missing;
  // All missing joints are gathered before failing, so one run tells the user every line the
  // mapping file needs. A joint that does not drive the model may stay unfound without an error.
  for (Joint joint : kAllJoints) {
    if (body::DrivesModel(joint) && joints[joint] < 0) {
      missing += "cannot find " + std::string(JointBoneName(joint)) + ", " +
                 std::string(JointDescription(joint)) + "\n";
    }
  }
  if (!missing.empty()) {
    std::string bones;
    // Only nodes marked as candidates are listed, quoted and separated by commas, so that the user
    // can copy exact names into the map.
    const std::vector<bool> candidates = JointCandidates(scene);
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
      if (candidates[i]) bones += (bones.empty() ? "'" : ", '") + scene.nodes[i].name + "'";
    }
    error = missing +
            "name them in a mapping file given with --map, one 'XN_SKEL_NAME = source bone' line "
            "each; the rig's bones are " +
            bones;
    return false;
  }
  // Runs only once the required joints are known; finding them all does not yet mean that they
  // hang together as a body.
  const std::vector<std::string> faults = CheckJointTree(scene, joints);
  if (!faults.empty()) {
    error = "the joints do not form a body:";
    for (const std::string& fault : faults) error += "\n  " + fault;
    return false;
  }
  return true;
}

// Scene space to model space, before scaling: the facing turn about the torso joint.
struct Placement {
  Mat3 orientation = Mat3::Identity();
  Vec3 torso = Vec3::Zero();

  // The torso is subtracted before the turn, so the torso joint itself lands on the origin
  // whatever the orientation is.
  Vec3 Point(const Vec3& p) const { return orientation * (p - torso); }
  // Directions ignore the torso offset and are brought back to unit length; a zero normal stays
  // zero, as Eigen leaves a zero vector unchanged.
  Vec3 Direction(const Vec3& d) const { return (orientation * d).normalized(); }
};

// Needs both shoulders, both hips and the torso to be found: the lookup below casts the index to
// an unsigned type without testing for a negative one.
bool Place(const SourceScene& scene, const JointNodes& joints, Placement& placement, Facing& facing,
           std::string& error) {
  const auto at = [&](Joint joint) {
    return scene.nodes[static_cast<std::size_t>(joints[joint])].global.offset;
  };
  const std::optional<Facing> decided =
      DecideFacing({at(Joint::LeftShoulder), at(Joint::RightShoulder), at(Joint::LeftHip),
                    at(Joint::RightHip), ToeDirections(scene, joints)});
  if (!decided) {
    error =
        "cannot tell which way the character faces: its shoulders and hips give no up or no "
        "left-right direction";
    return false;
  }
  facing = *decided;
  placement = {facing.orientation, at(Joint::Torso)};
  return true;
}

// Brings everything into model space, straightens the limbs, then scales to the height with the
// soles at y = 0 and the torso joint above the origin.
bool PlaceCharacter(const SourceScene& scene, const JointNodes& joints, const Placement& placement,
                    double height, PlacedCharacter& character, Repose& repose, double& scale,
                    std::string& error) {
  // Node positions go to model space first because the limb turns are worked out from them, and
  // those turns are then applied to vertices that are in model space too.
  character.nodePositions.clear();
  for (const SourceNode& node : scene.nodes) {
    character.nodePositions.push_back(placement.Point(node.global.offset));
  }
  repose = StraightenLimbs(scene, joints, character.nodePositions);

  // Looks up the owning mesh's node for each vertex. A mesh's vertices form one contiguous run, so
  // each run is filled in a single step; a vertex outside every run keeps node 0.
  std::vector<int> meshNode(scene.vertices.size(), 0);
  for (const SourceMesh& mesh : scene.meshes) {
    std::fill_n(meshNode.begin() + static_cast<std::ptrdiff_t>(mesh.firstVertex), mesh.vertexCount,
                mesh.node);
  }
  character.positions.clear();
  character.normals.clear();
  double lowest = INFINITY, highest = -INFINITY;
  for (std::size_t v = 0; v < scene.vertices.size(); ++v) {
    const SourceVertex& source = scene.vertices[v];
    Vec3 position = placement.Point(source.position);
    Vec3 normal = placement.Direction(source.normal);
    // Height is measured after this move, so the extent is that of the re-posed body and not of
    // the source pose.
    MoveVertex(repose, source.influences, meshNode[v], position, normal);
    lowest = std::min(lowest, position.y());
    highest = std::max(highest, position.y());
    character.positions.push_back(position);
    character.normals.push_back(normal);
  }
  // Written as a negated comparison so that it also catches a scene without vertices, where the
  // difference is minus infinity. Passing it guarantees that the division below is by a positive
  // number.
  if (!(highest - lowest > 0.0)) {
    error = "the mesh has no height";
    return false;
  }
  // With a lowest point of -2, a highest of 3 and a height of 100, the scale is 20: y = -2 goes to
  // 0 and y = 3 goes to 100.
  scale = height / (highest - lowest);
  // Only y is shifted, since x and z are already measured from the torso. Normals need no such
  // step: one scale on all axes does not change their direction.
  const auto finish = [&](const Vec3& p) {
    return Vec3{p.x() * scale, (p.y() - lowest) * scale, p.z() * scale};
  };
  for (Vec3& p : character.positions) p = finish(p);
  for (Vec3& p : character.nodePositions) p = finish(p);
  // Taken after the node positions are finished, so the anchor is in the same scaled units as the
  // vertices.
  character.anchor = character.nodePositions[static_cast<std::size_t>(joints[Joint::Torso])];
  return true;
}

// The input must be a readable file, and the output must not be it.
bool CheckFiles(const ConvertOptions& options, std::string& error) {
  const OpenedFile input = OpenRegularFile(options.input.string(), FileAccess::Read);
  if (!input.file.IsOpen()) {
    error = "cannot read " + options.input.string() + ": " + input.reason;
    return false;
  }
  std::error_code ignored;
  // Compares the files themselves and not the path text, so a link or another spelling of the
  // input is caught. An output that does not exist yet gives an error code and false, which counts
  // as different.
  if (fs::equivalent(options.input, options.output, ignored)) {
    error = options.output.string() + " is the input itself; name another OUT";
    return false;
  }
  return true;
}

// Subsets without a texture draw in their colour: --color sets it, and a model with no texture
// at all is worth a word, since it will look flat.
void ColourUntextured(const ConvertOptions& options, MaterialPlan& materials, Conversion& out) {
  // One textured subset is enough to silence the warning, even when other subsets are drawn in
  // plain colour.
  bool textured = false;
  for (SubsetPlan& subset : materials.subsets) {
    if (!subset.textureName.empty()) {
      textured = true;
    } else if (options.color) {
      // The option supplies only red, green and blue, so the material's own alpha is saved and put
      // back to keep its transparency.
      const float alpha = subset.material.Diffuse.a;
      subset.material.Diffuse = *options.color;
      subset.material.Diffuse.a = alpha;
    }
  }
  if (!textured) {
    out.warnings.push_back(
        "the model has no texture: it draws in flat colour" +
        std::string(options.color ? "" : " (choose it with --color R,G,B)"));
  }
}

// Marks the materials that at least one triangle reaches through its mesh; a mesh without
// triangles does not count. Indices that are negative or past the end are skipped.
std::vector<bool> UsedMaterials(const SourceScene& scene) {
  std::vector<bool> used(scene.materials.size(), false);
  for (const SourceTriangle& triangle : scene.triangles) {
    const int material = scene.meshes[static_cast<std::size_t>(triangle.mesh)].material;
    if (material >= 0 && static_cast<std::size_t>(material) < used.size()) {
      used[static_cast<std::size_t>(material)] = true;
    }
  }
  return used;
}

std::size_t BoneCount(const SourceScene& scene) {
  return static_cast<std::size_t>(std::count_if(scene.nodes.begin(), scene.nodes.end(),
                                                [](const SourceNode& n) { return n.isBone; }));
}

void ReportSource(const ConvertOptions& options, const SourceScene& scene, Conversion& out) {
  out.report.push_back(
      "source " + Quoted(options.input.string()) + " meshes " +
      std::to_string(scene.meshes.size()) + " vertices " + std::to_string(scene.vertices.size()) +
      " triangles " + std::to_string(scene.triangles.size()) + " materials " +
      std::to_string(scene.materials.size()) + " bones " + std::to_string(BoneCount(scene)));
  // The test also guards the unsigned subtraction. A file with 1200 vertices of which 1000 remain
  // reports 200 joined.
  if (scene.fileVertices > scene.vertices.size()) {
    out.report.push_back("joined " + std::to_string(scene.fileVertices - scene.vertices.size()) +
                         " identical vertices");
  }
  if (scene.droppedPrimitives > 0) {
    out.warnings.push_back(std::to_string(scene.droppedPrimitives) +
                           " point and line primitives are left out: a model file holds "
                           "triangles only");
  }
}

// Must run after PlaceCharacter, which supplies the limb angles. Unfound joints are left out of
// both lists, and repose.degrees is read with the same index as kLimbSegments.
void ReportJoints(const SourceScene& scene, const JointNodes& joints, const Facing& facing,
                  const Repose& repose, Conversion& out) {
  for (Joint joint : kAllJoints) {
    if (joints[joint] < 0) continue;
    out.report.push_back("joint " + std::string(JointBoneName(joint)) + " " +
                         Quoted(NameOf(scene, joints[joint])));
  }
  // A positive determinant means that the turn does not swap handedness, which is how a mirrored
  // source shows itself here.
  out.report.push_back(std::string("front ") + (facing.decidedByToes ? "toes" : "axes") +
                       " mirrored " + (facing.orientation.determinant() > 0.0 ? "yes" : "no"));
  for (std::size_t s = 0; s < kLimbSegments.size(); ++s) {
    if (joints[kLimbSegments[s].joint] < 0) continue;
    out.report.push_back("turned " + std::string(JointBoneName(kLimbSegments[s].joint)) + " " +
                         Degrees(repose.degrees[s]));
  }
}

void ReportSkeleton(const SourceScene& scene, const ReducedSkeleton& skeleton, Conversion& out) {
  std::size_t merged = 0;
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    // A node was kept if the bone in its slot is that very node. If nodes 4 and 5 both point to
    // slot 2 and that bone's node is 4, then 4 is kept and 5 counts as merged. Plain nodes that
    // are not bones are never counted.
    const bool kept =
        skeleton.bones[static_cast<std::size_t>(skeleton.nodeSlot[i])].node == static_cast<int>(i);
    if (scene.nodes[i].isBone && !kept) ++merged;
  }
  out.report.push_back("bones " + std::to_string(skeleton.bones.size()) + " merged " +
                       std::to_string(merged));
  if (skeleton.chainsMerged) {
    out.warnings.push_back("the bones between the joints do not fit in 32 and are merged too");
  }
}

// The caller passes one object as both conversion and out. That works because only the report
// grows here, while content and textures are just read; both must be filled in beforehand.
void ReportOutput(const ConvertOptions& options, double scale, const Conversion& conversion,
                  const AssemblyReport& assembly, Conversion& out) {
  const ModelFileContent& content = conversion.content;
  char format[16];
  std::snprintf(format, sizeof format, "0x%04X", content.vertexFormat);
  out.report.push_back("scale " + Number(scale) + " height " + Number(options.height) + " anchor " +
                       Number(content.anchor.x) + " " + Number(content.anchor.y) + " " +
                       Number(content.anchor.z));
  out.report.push_back("output " + Quoted(options.output.string()) + " vertexFormat " + format +
                       " vertices " + std::to_string(content.vertexCount) + " faces " +
                       std::to_string(content.indices.size() / 3) + " subsets " +
                       std::to_string(content.subsets.size()) + " textures " +
                       std::to_string(conversion.textures.size()) + " skinPoints " +
                       std::to_string(assembly.skinPoints) + " flippedMeshes " +
                       std::to_string(assembly.flippedMeshes));
}

}  // namespace

// Writes nothing to disk. On failure, conversion may already hold some report lines and warnings,
// so its content counts only when the result is true.
bool ConvertModel(const ConvertOptions& options, Conversion& conversion, std::string& error) {
  conversion = Conversion{};
  if (!CheckFiles(options, error)) return false;
  SourceScene scene;
  if (!ImportIsolated(options.input, options.importLimits, scene, error)) {
    error = "cannot read " + options.input.string() + ": " + error;
    return false;
  }
  if (scene.triangles.empty()) {
    error = options.input.string() + " holds no triangle mesh";
    return false;
  }
  // Counts the vertices left after identical ones were joined, so a file with 70000 vertices
  // passes if joining brings it to 65535 or fewer.
  if (scene.vertices.size() > kMaxVertices) {
    error = options.input.string() + " has " + std::to_string(scene.vertices.size()) +
            " vertices (all meshes together); a model file holds at most 65535, since its "
            "indices are 16-bit";
    return false;
  }
  if (!scene.HasBones()) {
    error = options.input.string() + " has no skeleton: none of its meshes is weighted to bones";
    return false;
  }
  ReportSource(options, scene, conversion);

  JointNodes joints;
  if (!FindJoints(options, scene, joints, error)) return false;

  Placement placement;
  Facing facing;
  if (!Place(scene, joints, placement, facing, error)) return false;
  PlacedCharacter character;
  Repose repose;
  double scale = 1.0;
  if (!PlaceCharacter(scene, joints, placement, options.height, character, repose, scale, error)) {
    return false;
  }
  ReportJoints(scene, joints, facing, repose, conversion);

  const ReducedSkeleton skeleton = ReduceSkeleton(scene, joints);
  ReportSkeleton(scene, skeleton, conversion);

  MaterialPlan materials = PlanMaterials(scene, UsedMaterials(scene), options.output);
  // The planner's warnings are copied before ColourUntextured adds its own, so they come first in
  // the list.
  conversion.warnings.insert(conversion.warnings.end(), materials.warnings.begin(),
                             materials.warnings.end());
  ColourUntextured(options, materials, conversion);
  AssemblyReport assembly;
  conversion.content = AssembleModel(scene, character, skeleton, materials, assembly);
  // The textures are moved out only after AssembleModel has read the plan; moving them earlier
  // would hand it a plan without them.
  conversion.textures = std::move(materials.textures);
  ReportOutput(options, scale, conversion, assembly, conversion);
  return true;
}

// Stages every texture and then the model, and commits last. An early return skips the commit, so
// no target is replaced by a partial set.
bool WriteConversion(const Conversion& conversion, const fs::path& output, std::string& error) {
  StagedFiles files;
  for (const TextureFile& texture : conversion.textures) {
    if (!files.Stage(texture.target, texture.bytes, error)) return false;
  }
  const std::vector<std::uint8_t> model = SerializeModelFile(conversion.content);
  return files.Stage(output, model, error) && files.Commit(error);
}

}  // namespace convert
