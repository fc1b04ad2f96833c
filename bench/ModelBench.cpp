// Loading and posing, with no window: LoadBoneModel against reading the same file and against
// assimp loading the same mesh as glTF binary, load times over sizes, and one frame's posing.
// Files are read warm: each benchmark reads its file before the timed iterations, and every
// iteration finds it in the page cache, for our loader and for its peers alike.
#include <assimp/material.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchModels.h"
#include "bench/FigureTable.h"
#include "bench/GlbExport.h"
#include "model/BoneModel.h"
#include "model/BonePose.h"
#include "model/ModelLoader.h"
#include "platform/File.h"
#include "render/Texture.h"

namespace {

using bench::Figure;
using bench::Fixed;

constexpr std::array<std::uint32_t, 3> kGrowthSizes{1000, 10000, 65535};
constexpr std::uint32_t kLargeSize = 65535;
constexpr int kPoseFrames = 64;

std::string ModelName(std::uint32_t vertices) {
  return "Bench" + std::to_string(vertices) + ".vks";
}

// What reading a file into memory takes at the least: one buffer of its size, one read.
void ReadWholeFile(benchmark::State& state, const std::u16string& path) {
  for (auto _ : state) {
    ReadOnlyFile file(path);
    const std::size_t size = file.BytesLeft();
    const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (file.Read(bytes.get(), size) != size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
  }
}

void LoadModel(benchmark::State& state, const std::u16string& path) {
  BoneModel model;
  for (auto _ : state) {
    if (Failed(LoadBoneModel(nullptr, path, model))) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model.mesh.get());
  }
}

// assimp's fastest path (no post-processing), then the textures the materials name decoded as
// ours are, since a character is not drawable without them.
void LoadGlbWithAssimp(benchmark::State& state, const std::filesystem::path& path) {
  Assimp::Importer importer;
  for (auto _ : state) {
    const aiScene* scene = importer.ReadFile(path.string(), 0);
    if (scene == nullptr || scene->mNumMeshes != 2) {
      state.SkipWithError(importer.GetErrorString());
      break;
    }
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
      aiString name;
      if (scene->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &name) != aiReturn_SUCCESS) {
        continue;
      }
      std::unique_ptr<Texture> texture;
      const std::filesystem::path file = path.parent_path() / name.C_Str();
      if (Failed(CreateTextureFromFile(nullptr, bench::LoaderPath(file), texture))) {
        state.SkipWithError("texture failed");
      }
      benchmark::DoNotOptimize(texture.get());
    }
  }
}

// A rotation about an axis through the origin (row-vector convention).
Matrix4 AxisRotation(float x, float y, float z, float angle) {
  const float length = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(angle / 2.0f) / length;
  return MatrixFromQuaternion(Normalize(Quaternion{x * s, y * s, z * s, std::cos(angle / 2.0f)}));
}

// One frame's posing as tracking and drawing do it: nine mapped bones set in each of three
// models, parents first, then seven evaluations of the whole hierarchy under the dancers' world
// matrices.
void PoseFrames(benchmark::State& state, const std::u16string& path) {
  std::array<std::unique_ptr<BoneModel>, 3> models;
  std::array<JointBoneMap, 3> maps;
  for (std::size_t i = 0; i < models.size(); ++i) {
    models[i] = std::make_unique<BoneModel>();
    if (Failed(LoadBoneModel(nullptr, path, *models[i])) ||
        Failed(BuildJointBoneMap(maps[i], *models[i]))) {
      state.SkipWithError("model failed");
      return;
    }
  }
  // A dance of kPoseFrames frames of nine joint rotations.
  std::vector<std::array<Matrix4, kJointBoneCount>> dance(kPoseFrames);
  for (int frame = 0; frame < kPoseFrames; ++frame) {
    for (int joint = 0; joint < kJointBoneCount; ++joint) {
      const float phase = 0.1f * static_cast<float>(frame) + 0.7f * static_cast<float>(joint);
      dance[static_cast<std::size_t>(frame)][static_cast<std::size_t>(joint)] =
          AxisRotation(std::sin(phase), 1.0f, std::cos(phase), 0.5f * std::sin(phase * 1.3f));
    }
  }
  std::array<Matrix4, 7> worlds;
  for (std::size_t copy = 0; copy < worlds.size(); ++copy) {
    const float offset = 100.0f * (static_cast<float>(copy) - 3.0f);
    worlds[copy] = Multiply(Matrix4::Translation(offset, -55.0f, 0.0f), Matrix4::Scaling(3, 3, 3));
  }
  // The centre model once, the left and right models three times each.
  constexpr std::array<std::size_t, 7> kDrawnModel{0, 1, 1, 1, 2, 2, 2};

  std::size_t frame = 0;
  for (auto _ : state) {
    const auto& rotations = dance[frame++ % kPoseFrames];
    for (std::size_t m = 0; m < models.size(); ++m) {
      for (int joint = 0; joint < kJointBoneCount; ++joint) {
        SetBoneWorldRotation(*(maps[m].*kJointBoneMapEntries[joint]),
                             rotations[static_cast<std::size_t>(joint)]);
      }
    }
    for (std::size_t copy = 0; copy < worlds.size(); ++copy) {
      BoneModel& model = *models[kDrawnModel[copy]];
      UpdateBoneTransforms(model.bones[0], &worlds[copy]);
      benchmark::DoNotOptimize(model.bones[kMaxBones - 1].skinMatrix);
    }
    benchmark::ClobberMemory();
  }
}

std::vector<Figure> LoadingFigures(const bench::CapturingReporter& results) {
  const std::string large = "/" + std::to_string(kLargeSize);
  const double read = results.Get("BM_ReadFile" + large).realSecondsPerIteration;
  const double load = results.Get("BM_LoadBoneModel" + large).realSecondsPerIteration;
  const double assimp = results.Get("BM_AssimpGlb" + large).realSecondsPerIteration;
  std::vector<Figure> figures;
  figures.push_back({"load 65,535 v / 100,000 f model (warm)", Fixed(load * 1e3, 2) + " ms", "",
                     bench::Verdict::Info});
  figures.push_back({"read of the same file into memory (warm)", Fixed(read * 1e3, 2) + " ms", "",
                     bench::Verdict::Info});
  // The two ratios inform only: the loader is bound by memory and by the order of the format's
  // sections, and a load is a small part of start-up.
  figures.push_back({"load / raw read", Fixed(load / read, 2) + "x", "", bench::Verdict::Info});
  figures.push_back(
      {"assimp .glb load (warm)", Fixed(assimp * 1e3, 2) + " ms", "", bench::Verdict::Info});
  figures.push_back(
      {"assimp .glb / our load", Fixed(assimp / load, 1) + "x", "", bench::Verdict::Info});

  std::array<double, kGrowthSizes.size()> loads{};
  for (std::size_t i = 0; i < kGrowthSizes.size(); ++i) {
    loads[i] =
        results.Get("BM_LoadBoneModel/" + std::to_string(kGrowthSizes[i])).realSecondsPerIteration;
    figures.push_back({"load time, " + std::to_string(kGrowthSizes[i]) + " vertices",
                       Fixed(loads[i] * 1e3, 3) + " ms", "", bench::Verdict::Info});
  }
  const double ratio = bench::SlopeRatio(kGrowthSizes[0], loads[0], kGrowthSizes[1], loads[1],
                                         kGrowthSizes[2], loads[2]);
  figures.push_back({"load growth: cost a vertex 10k-65k / 1k-10k", Fixed(ratio, 2),
                     "linear (0.67-1.5)", bench::LinearWithin(ratio)});
  return figures;
}

std::vector<Figure> PosingFigures(const bench::CapturingReporter& results) {
  const double frame = results.Get("BM_PoseFrame").realSecondsPerIteration;
  return {{"posing: 27 SetBoneWorldRotation + 7 UpdateBoneTransforms, 32 bones",
           Fixed(frame * 1e6, 2) + " us", "< 20 us", bench::AtMost(frame * 1e6, 20)}};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchFolder folder;
  for (const std::uint32_t size : kGrowthSizes) {
    const std::filesystem::path model =
        bench::WriteCharacter(folder.path(), ModelName(size), size, bench::FacesFor(size));
    const std::u16string path = bench::LoaderPath(model);
    benchmark::RegisterBenchmark(("BM_ReadFile/" + std::to_string(size)).c_str(),
                                 [path](benchmark::State& state) { ReadWholeFile(state, path); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_LoadBoneModel/" + std::to_string(size)).c_str(),
                                 [path](benchmark::State& state) { LoadModel(state, path); })
        ->Unit(benchmark::kMicrosecond);
  }
  const std::filesystem::path glb = folder.path() / "Bench65535.glb";
  bench::WriteGlb(bench::MakeCharacter(kLargeSize, bench::FacesFor(kLargeSize), u"BenchSkinA.png",
                                       u"BenchSkinB.png"),
                  glb);
  benchmark::RegisterBenchmark(("BM_AssimpGlb/" + std::to_string(kLargeSize)).c_str(),
                               [glb](benchmark::State& state) { LoadGlbWithAssimp(state, glb); })
      ->Unit(benchmark::kMicrosecond);
  const std::u16string poseModel = bench::LoaderPath(folder.path() / ModelName(kGrowthSizes[0]));
  benchmark::RegisterBenchmark("BM_PoseFrame", [poseModel](benchmark::State& state) {
    PoseFrames(state, poseModel);
  })->Unit(benchmark::kMicrosecond);

  bench::CapturingReporter reporter;
  bench::RunBenchmarks(argc, argv, reporter);
  try {
    std::vector<Figure> figures = LoadingFigures(reporter);
    for (Figure& figure : PosingFigures(reporter)) figures.push_back(std::move(figure));
    bench::ReportFigures(figures);
  } catch (const std::exception& error) {
    // A filtered run measures only some benchmarks: no table then.
    std::fprintf(stderr, "no figures: %s\n", error.what());
    return 1;
  }
  return 0;
}
