#include "model/ModelLoader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "model/BoneTableCheck.h"
#include "model/ModelFileFormat.h"
#include "model/ModelFileReader.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/ManagedMesh.h"

// Sections are read straight into the records and the mesh buffers as the file lays them out.
static_assert(std::endian::native == std::endian::little);

namespace {

using namespace model_file;

// Holds one of a mesh's buffers locked for as long as it lives.
class MeshBufferLock {
 public:
  using LockCall = void* (ManagedMesh::*)();
  using UnlockCall = void (ManagedMesh::*)();

  MeshBufferLock(ManagedMesh& mesh, LockCall lock, UnlockCall unlock)
      : mesh_(mesh), unlock_(unlock), data_((mesh.*lock)()) {}
  ~MeshBufferLock() { (mesh_.*unlock_)(); }
  MeshBufferLock(const MeshBufferLock&) = delete;
  MeshBufferLock& operator=(const MeshBufferLock&) = delete;

  void* data() const { return data_; }

 private:
  ManagedMesh& mesh_;
  UnlockCall unlock_;
  void* data_;
};

MeshBufferLock LockVertices(ManagedMesh& mesh) {
  return MeshBufferLock(mesh, &ManagedMesh::LockVertexBuffer, &ManagedMesh::UnlockVertexBuffer);
}
MeshBufferLock LockIndices(ManagedMesh& mesh) {
  return MeshBufferLock(mesh, &ManagedMesh::LockIndexBuffer, &ManagedMesh::UnlockIndexBuffer);
}
MeshBufferLock LockAttributes(ManagedMesh& mesh) {
  return MeshBufferLock(mesh, &ManagedMesh::LockAttributeBuffer,
                        &ManagedMesh::UnlockAttributeBuffer);
}

void ReadSubset(ModelFileReader& reader, GraphicsDevice* device, std::u16string_view directory,
                std::int32_t number, ModelSubset& subset, ModelLoadReport* report) {
  reader.BeginSection("subset", number);
  Material material;
  char16_t name[kTextureNameUnits];
  static_assert(sizeof material == kMaterialBytes && sizeof name == 2 * kTextureNameUnits);
  reader.Read(&material, sizeof material);
  reader.Read(name, sizeof name);
  // A field that the name fills completely ends at the field.
  const std::u16string_view wideName(name, BoundedLength(name, kTextureNameUnits));
  std::string narrowName;
  if (!wideName.empty()) {
    RequireWellFormed(NarrowToUtf8(wideName, narrowName), "the texture name is not UTF-16 text");
  }
  const HRESULT status = LoadSubsetTexture(subset, device, directory, material,
                                           wideName.empty() ? nullptr : narrowName.c_str());
  if (Failed(status)) {
    if (report != nullptr) report->texturePath = ToUtf8(directory) + narrowName;
    FailLoad(status, "the texture \"" + narrowName + "\" cannot be had");
  }
}

void ReadSubsets(ModelFileReader& reader, GraphicsDevice* device, std::u16string_view directory,
                 BoneModel& model, ModelLoadReport* report) {
  reader.BeginSection("subset count");
  const auto count = reader.ReadValue<std::int32_t>();
  ArrayBytes(count, sizeof(ModelSubset));
  reader.RequireBytesLeft(static_cast<std::uint64_t>(count) * kSubsetRecordBytes);
  model.subsets = std::make_unique<ModelSubset[]>(static_cast<std::size_t>(count));
  model.subsetCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    ReadSubset(reader, device, directory, i, model.subsets[static_cast<std::size_t>(i)], report);
  }
}

// The largest of count values: a pass without branches, which the compiler vectorises.
template <typename T>
T LargestOf(const T* values, std::size_t count) {
  T largest = 0;
  for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, values[i]);
  return largest;
}

void RequireFaceIndicesBelow(const std::uint16_t* indices, std::size_t count,
                             std::uint32_t vertexCount) {
  RequireWellFormed(count == 0 || LargestOf(indices, count) < vertexCount,
                    "a face names a vertex past the last one");
}

std::string MeshRefusal(std::uint32_t vertexCount, std::uint32_t faceCount,
                        std::uint32_t vertexFormat) {
  char text[128];
  std::snprintf(text, sizeof text,
                "no mesh of %u vertices (at most 65536), %u faces, vertex format 0x%X", vertexCount,
                faceCount, vertexFormat);
  return text;
}

void ReadMesh(ModelFileReader& reader, GraphicsDevice* device, BoneModel& model) {
  reader.BeginSection("mesh counts and vertex format");
  // The counts are int32 in the file and reach the mesh as unsigned, as the platform takes them.
  const auto vertexCount = static_cast<std::uint32_t>(reader.ReadValue<std::int32_t>());
  const auto faceCount = static_cast<std::uint32_t>(reader.ReadValue<std::int32_t>());
  model.vertexFormat = reader.ReadValue<std::uint32_t>();
  if (Succeeded(CheckMeshFVF(faceCount, vertexCount, model.vertexFormat))) {
    reader.RequireBytesLeft(
        static_cast<std::uint64_t>(vertexCount) * FvfVertexStride(model.vertexFormat) +
        static_cast<std::uint64_t>(faceCount) * (kIndexBytesPerFace + kAttributeBytesPerFace));
  }
  // Each buffer is read whole below, so it need not be cleared first; a short read empties the
  // model before anything looks at them.
  const HRESULT meshStatus = CreateMeshFVF(faceCount, vertexCount, model.vertexFormat, device,
                                           model.mesh, MeshContents::Unset);
  if (Failed(meshStatus)) {
    FailLoad(meshStatus, MeshRefusal(vertexCount, faceCount, model.vertexFormat));
  }
  // The mesh takes any valid code; a model is one of the four skinned layouts.
  const std::uint32_t stride = VertexStrideOf(model.vertexFormat);
  RequireWellFormed(stride != 0, "an unknown vertex format");

  ManagedMesh& mesh = *model.mesh;
  {
    reader.BeginSection("vertices");
    const MeshBufferLock vertices = LockVertices(mesh);
    reader.Read(vertices.data(), static_cast<std::size_t>(vertexCount) * stride);
  }
  {
    reader.BeginSection("face indices");
    const MeshBufferLock indices = LockIndices(mesh);
    reader.Read(indices.data(), faceCount * kIndexBytesPerFace);
    RequireFaceIndicesBelow(static_cast<const std::uint16_t*>(indices.data()),
                            static_cast<std::size_t>(faceCount) * 3, vertexCount);
  }
  {
    reader.BeginSection("face subsets");
    const MeshBufferLock attributes = LockAttributes(mesh);
    reader.Read(attributes.data(), faceCount * kAttributeBytesPerFace);
  }
}

void ReadPlacement(ModelFileReader& reader, BoneModel& model) {
  static_assert(sizeof(float3) == kFloat3Bytes);
  reader.BeginSection("anchor");
  reader.Read(&model.anchor, kFloat3Bytes);
  reader.ReadValue<float3>();  // nothing uses the second point
}

void CopyBoneRecord(const std::uint8_t* record, Bone& bone) {
  bone.present = record[kBonePresentOffset] != 0;
  std::memcpy(&bone.index, record + kBoneIndexOffset, sizeof bone.index);
  std::memcpy(bone.children, record + kBoneChildrenOffset, sizeof bone.children);
  std::memcpy(bone.name, record + kBoneNameOffset, sizeof bone.name);
  std::memcpy(&bone.bindWorld, record + kBoneBindWorldOffset, sizeof bone.bindWorld);
  std::memcpy(&bone.bindLocal, record + kBoneBindLocalOffset, sizeof bone.bindLocal);
}

void ReadBones(ModelFileReader& reader, BoneModel& model) {
  static_assert(sizeof(Matrix4) == 64 && sizeof(Bone::children) == 128 &&
                sizeof(Bone::name) == 64);
  reader.BeginSection("bone table");
  std::array<std::uint8_t, kBoneTableBytes> records;
  reader.Read(records.data(), records.size());
  for (std::size_t slot = 0; slot < kMaxBones; ++slot) {
    CopyBoneRecord(records.data() + slot * kBoneRecordBytes, model.bones[slot]);
  }
  // Posing walks the children lists without checks; they must end.
  RequireWellFormed(IsWalkableBoneTable(model.bones),
                    "the children lists name a slot past 31, list a bone twice or run in a cycle");
}

bool IsBoneSlotOrNone(std::int32_t slot) { return slot >= -1 && slot < kMaxBones; }

void ReadSkinPoints(ModelFileReader& reader, BoneModel& model) {
  reader.BeginSection("skin point count");
  const auto count = reader.ReadValue<std::int32_t>();
  const std::uint32_t vertexCount = model.mesh->GetNumVertices();
  model.skinPoints = std::make_unique<SkinPoint[]>(vertexCount);
  model.skinPointCapacity = static_cast<std::int32_t>(vertexCount);

  const std::size_t stagingBytes = ArrayBytes(count, kSkinPointRecordBytes);
  // skinPoints holds one entry a vertex: more skin points than vertices have no place.
  RequireWellFormed(static_cast<std::uint32_t>(count) <= vertexCount,
                    "more skin points than vertices");
  // Every byte of the staging buffer is read into before it is looked at.
  const auto staging = std::make_unique_for_overwrite<std::uint8_t[]>(stagingBytes);
  reader.BeginSection("skin points");
  reader.Read(staging.get(), stagingBytes);
  bool slotsInRange = true;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    SkinPoint& point = model.skinPoints[i];
    std::memcpy(point.boneIndices, staging.get() + i * kSkinPointRecordBytes +
                                       kSkinPointBonesOffset, sizeof point.boneIndices);
    for (const std::int32_t slot : point.boneIndices) slotsInRange &= IsBoneSlotOrNone(slot);
  }
  RequireWellFormed(slotsInRange, "a skin point names a bone slot outside -1 to 31");
  model.skinPointCount = count;

  // The per-point positions that follow are read past; the staging buffer has room for them.
  reader.BeginSection("skin point positions");
  reader.Read(staging.get(), static_cast<std::size_t>(count) * kFloat3Bytes);

  // Read whole into a buffer that need not be cleared first; in range means below vertexCount
  // as an unsigned value, which a negative entry is not.
  reader.BeginSection("vertex skin points");
  model.vertexSkinPoints = std::make_unique_for_overwrite<std::int32_t[]>(vertexCount);
  const auto* vertexPoints = reinterpret_cast<const std::uint32_t*>(model.vertexSkinPoints.get());
  reader.Read(model.vertexSkinPoints.get(), vertexCount * sizeof(std::int32_t));
  RequireWellFormed(vertexCount == 0 || LargestOf(vertexPoints, vertexCount) < vertexCount,
                    "a vertex names a skin point past the last vertex");
}

void ReadSections(ModelFileReader& reader, GraphicsDevice* device,
                  std::u16string_view directory, BoneModel& model, ModelLoadReport* report) {
  reader.RequireMarker(kStartMarker);
  ReadSubsets(reader, device, directory, model, report);
  ReadMesh(reader, device, model);
  ReadPlacement(reader, model);
  ReadBones(reader, model);
  ReadSkinPoints(reader, model);
  reader.BeginSection("end marker");
  reader.RequireMarker(kEndMarker);
  reader.BeginSection("skin weights");
  RequireSuccess(ApplySkinWeights(model), "the skin weights cannot be applied");
}

void ReadModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model,
               ModelLoadReport* report) {
  TextBuffer directory;
  const HRESULT directoryStatus = GetPathDirectory(path, directory);
  ResetBoneModel(model);
  RequireSuccess(directoryStatus, "the path is too long");

  ModelFileReader reader(path);
  try {
    ReadSections(reader, device, View(directory), model, report);
  } catch (const LoadFailure&) {
    if (report != nullptr && reader.IsOpen()) {
      report->section = reader.SectionName();
      report->sectionOffset = reader.SectionOffset();
    }
    throw;
  }
}

void ClearSubsetTexture(ModelSubset& subset) {
  std::fill(std::begin(subset.texturePath), std::end(subset.texturePath), u'\0');
  subset.texture.reset();
}

HRESULT LoadNamedTexture(ModelSubset& subset, GraphicsDevice* device,
                         std::u16string_view directory, const char* name) {
  std::u16string wideName;
  if (!WidenFromUtf8(name, wideName) || wideName.empty()) return E_UNEXPECTED;
  TextBuffer path;
  if (Failed(FormatInto(path, {directory, wideName}))) return E_UNEXPECTED;
  std::copy(path.begin(), path.end(), subset.texturePath);
  const HRESULT status = CreateTextureFromFile(device, View(path), subset.texture);
  // The platform's own reason is not passed on, except that memory ran out.
  if (status == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  return Failed(status) ? E_UNEXPECTED : S_OK;
}

// The three blend weights of a skin point of k bones, k = 0 to 4: 1/k on each of the first
// min(k, 3), the rest 0.
struct BlendWeights {
  float weights[kMaxInfluences - 1];
};

constexpr BlendWeights WeightsOf(int boneCount) {
  const float share = boneCount > 0 ? 1.0f / static_cast<float>(boneCount) : 0.0f;
  BlendWeights result{};
  for (int j = 0; j < kMaxInfluences - 1; ++j) result.weights[j] = boneCount > j ? share : 0.0f;
  return result;
}

constexpr BlendWeights kWeightsByBoneCount[kMaxInfluences + 1] = {
    WeightsOf(0), WeightsOf(1), WeightsOf(2), WeightsOf(3), WeightsOf(4)};

// Spreads a vertex evenly over its skin point's bones; blend index 3 gets what weights 0 to 2
// leave over, which the effect computes. The weights and the indices lie side by side in the
// vertex and are written as one block.
void WriteBlend(std::uint8_t* vertex, const SkinPoint& point) {
  static_assert(kBlendIndicesOffset == kBlendWeightsOffset + sizeof(BlendWeights));
  int boneCount = 0;
  std::uint8_t blend[sizeof(BlendWeights) + kMaxInfluences];
  for (int j = 0; j < kMaxInfluences; ++j) {
    const std::int32_t bone = point.boneIndices[j];
    boneCount += bone != -1 ? 1 : 0;
    blend[sizeof(BlendWeights) + j] = bone == -1 ? 0 : static_cast<std::uint8_t>(bone & 0xFF);
  }
  std::memcpy(blend, &kWeightsByBoneCount[boneCount], sizeof(BlendWeights));
  std::memcpy(vertex + kBlendWeightsOffset, blend, sizeof blend);
}

}  // namespace

HRESULT LoadBoneModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model) {
  return LoadBoneModel(device, path, model, nullptr);
}

HRESULT LoadBoneModel(GraphicsDevice* device, std::u16string_view path, BoneModel& model,
                      ModelLoadReport* report) {
  if (report != nullptr) *report = ModelLoadReport{};
  HRESULT status = S_OK;
  try {
    ReadModel(device, path, model, report);
  } catch (const LoadFailure& failure) {
    status = failure.status;
    if (report != nullptr) report->reason = failure.reason;
  } catch (const std::bad_alloc&) {
    status = E_OUTOFMEMORY;
    if (report != nullptr) report->reason = "memory ran out";
  }
  if (Failed(status)) ResetBoneModel(model);
  return status;
}

HRESULT LoadSubsetTexture(ModelSubset& subset, GraphicsDevice* device,
                          std::u16string_view directory, const Material& material,
                          const char* name) {
  ClearSubsetTexture(subset);
  subset.material = material;
  if (name == nullptr || *name == '\0') return S_OK;
  HRESULT status = E_OUTOFMEMORY;
  try {
    status = LoadNamedTexture(subset, device, directory, name);
  } catch (const std::bad_alloc&) {
    status = E_OUTOFMEMORY;
  }
  if (Failed(status)) ClearSubsetTexture(subset);
  return status;
}

HRESULT ApplySkinWeights(BoneModel& model) {
  if (!model.mesh) return S_OK;
  ManagedMesh& mesh = *model.mesh;
  const std::uint32_t vertexCount = mesh.GetNumVertices();
  const std::uint32_t stride = VertexStrideOf(model.vertexFormat);
  if (stride == 0) return E_UNEXPECTED;
  // Loading makes these arrays, one entry a vertex, with every entry of vertexSkinPoints in range.
  if (!model.skinPoints || !model.vertexSkinPoints ||
      static_cast<std::uint32_t>(model.skinPointCapacity) < vertexCount) {
    return E_UNEXPECTED;
  }
  const MeshBufferLock lock = LockVertices(mesh);
  auto* vertex = static_cast<std::uint8_t*>(lock.data());
  for (std::uint32_t v = 0; v < vertexCount; ++v, vertex += stride) {
    WriteBlend(vertex, model.skinPoints[static_cast<std::size_t>(model.vertexSkinPoints[v])]);
  }
  return S_OK;
}
