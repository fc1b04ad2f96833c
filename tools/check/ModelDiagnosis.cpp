/*
 * Puts a failed model load into words and finds the joint bones a loaded model lacks. For a
 * texture, DescribeLoadFailure looks at the disk again, so the answer tells how the file is now,
 * not how it was during the load.
 */
#include "tools/check/ModelDiagnosis.h"

#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace {

std::string TextureFault(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file(path);
  if (!std::filesystem::exists(file, error)) return "the texture file is missing: " + path;
  if (!std::filesystem::is_regular_file(file, error)) {
    return "the texture is not a regular file: " + path;
  }
  return "the texture file cannot be read as an image: " + path;
}

}  // namespace

std::string DescribeLoadFailure(HRESULT status, const ModelLoadReport& report) {
  // Running out of memory says nothing about the texture file, so the loader's reason is kept even
  // when a texture path is set.
  const std::string reason =
      report.texturePath.empty() || status == E_OUTOFMEMORY ? report.reason
                                                            : TextureFault(report.texturePath);
  if (report.section.empty()) return reason;
  return report.section + " (from byte " + std::to_string(report.sectionOffset) + "): " + reason;
}

std::vector<std::string> MissingJointBones(BoneModel& model) {
  JointBoneMap map;
  BuildJointBoneMap(map, model);
  std::vector<std::string> missing;
  for (int entry = 0; entry < kJointBoneCount; ++entry) {
    // The entry is a pointer to a member of JointBoneMap. Names and members are matched by index,
    // so both tables must keep the same order.
    if (map.*kJointBoneMapEntries[entry] == nullptr) {
      missing.push_back(ToUtf8(kJointBoneNames[entry]));
    }
  }
  return missing;
}
