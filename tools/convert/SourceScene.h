#pragma once
// A rigged model as the converter sees it, read through assimp: the node tree with each node's
// placement, every mesh merged into one list of vertices and triangles in scene space, and the
// materials. The rest of the converter works on this and never on assimp's own records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "tools/convert/Geometry.h"

namespace convert {

struct SourceNode {
  std::string name;
  int parent = -1;  // index into SourceScene::nodes; -1 for the root
  std::vector<int> children;
  Affine global;           // node to scene space in the file's rest pose
  bool isBone = false;     // some mesh's vertices are weighted to it
  bool holdsMesh = false;  // it places a mesh
};

struct Influence {
  int node = -1;
  double weight = 0.0;
};

struct SourceVertex {
  Vec3 position = Vec3::Zero();  // scene space, skinned into the rest pose of the node tree
  Vec3 normal = Vec3::Zero();    // unit length, or zero when the mesh has none
  double u = 0.0;
  double v = 0.0;  // 0 at the top row of the texture
  // Weights sum to 1; empty when the vertex is weighted to nothing, so it follows its mesh's node.
  std::vector<Influence> influences;
};

struct SourceTriangle {
  std::uint32_t corners[3] = {0, 0, 0};  // indices into SourceScene::vertices
  int mesh = 0;
};

// One placed mesh of the file; a mesh placed by two nodes appears twice.
struct SourceMesh {
  std::string name;
  int material = 0;
  int node = 0;  // the node that places it
  bool hasNormals = false;
  bool hasTextureCoordinates = false;
  std::size_t firstVertex = 0;
  std::size_t vertexCount = 0;
};

struct SourceMaterial {
  std::string name;
  ColorValue diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  std::string textureFile;   // as the file names it; empty for none or an embedded one
  int embeddedTexture = -1;  // index into SourceScene::embeddedTextures
};

// A texture stored inside the model file: either an encoded image file (PNG, JPEG, ...) or raw
// texels, which are kept as RGBA rows top to bottom.
struct EmbeddedTexture {
  std::vector<std::uint8_t> encoded;
  std::string formatHint;  // "png", "jpg", ... for an encoded image
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // for raw texels
};

struct SourceScene {
  std::filesystem::path file;
  std::vector<SourceNode> nodes;  // nodes[0] is the root, parents before children
  std::vector<SourceVertex> vertices;
  std::vector<SourceTriangle> triangles;
  std::vector<SourceMesh> meshes;
  std::vector<SourceMaterial> materials;
  std::vector<EmbeddedTexture> embeddedTextures;
  std::size_t droppedPrimitives = 0;  // points and lines, which a model file cannot hold
  std::size_t fileVertices = 0;       // before identical vertices were joined

  bool HasBones() const;
  // The first node with exactly this name, or -1.
  int FindNode(std::string_view name) const;
  bool IsAncestor(int ancestor, int node) const;  // a node counts as its own ancestor
  int Depth(int node) const;
};

// Reads any file assimp reads. Polygons become triangles, identical vertices are joined, and
// texture coordinates are turned so that v = 0 is the top row. On failure returns false with
// assimp's reason in error.
bool ImportSourceScene(const std::filesystem::path& file, SourceScene& scene, std::string& error);

}  // namespace convert
