#pragma once
// Vertex inputs by semantic: the effect's shaders name their inputs after these, and meshes feed
// them at these attribute locations.
#include <cstdint>

struct VertexSemantic {
  const char* name;
  std::uint32_t location;
};

constexpr VertexSemantic kPositionInput{"POSITION", 0};
constexpr VertexSemantic kBlendWeightInput{"BLENDWEIGHT", 1};
constexpr VertexSemantic kBlendIndicesInput{"BLENDINDICES", 2};
constexpr VertexSemantic kNormalInput{"NORMAL", 3};
constexpr VertexSemantic kTexCoordInput{"TEXCOORD0", 4};

constexpr VertexSemantic kVertexSemantics[] = {kPositionInput, kBlendWeightInput,
                                               kBlendIndicesInput, kNormalInput, kTexCoordInput};

// Flexible-vertex-format bits beyond the skinned position every model has.
constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
