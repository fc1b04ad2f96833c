/*
 * Reads a model file through assimp and copies it into a flat SourceScene, with nodes listed
 * parents first and vertices already placed in scene space. ImportSourceScene runs the importer,
 * whose file access goes through RegularFileSystem, then hands the result to SceneReader. Nodes
 * are read before meshes, because placing a vertex needs the finished transforms of its bones.
 * Names, pixels and indices are copied, so the result does not depend on the importer, which ends
 * with the call.
 */
#include "tools/convert/SourceScene.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/DefaultIOStream.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/SafeFile.h"

namespace convert {

bool SourceScene::HasBones() const {
  for (const SourceNode& node : nodes) {
    if (node.isBone) return true;
  }
  return false;
}

// The first match in node order wins when names repeat; -1 when there is none.
int SourceScene::FindNode(std::string_view name) const {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// A node counts as its own ancestor, and a negative node has none. The walks in the skeleton
// reduction rely on the first to stop at the torso.
bool SourceScene::IsAncestor(int ancestor, int node) const {
  for (int n = node; n >= 0; n = nodes[static_cast<std::size_t>(n)].parent) {
    if (n == ancestor) return true;
  }
  return false;
}

// Counts the steps up to the root, which has depth 0.
int SourceScene::Depth(int node) const {
  int depth = 0;
  for (int n = nodes[static_cast<std::size_t>(node)].parent; n >= 0;
       n = nodes[static_cast<std::size_t>(n)].parent) {
    ++depth;
  }
  return depth;
}

namespace {

// assimp keeps the translation in the fourth column, and the entries of a row lie next to each
// other, so a pointer to a row's first entry reaches the other two. The bottom row is dropped,
// being 0 0 0 1 for an affine transform.
Affine ToAffine(const aiMatrix4x4& m) {
  Affine out;
  const ai_real* rows[3] = {&m.a1, &m.b1, &m.c1};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.linear(r, c) = static_cast<double>(rows[r][c]);
  }
  out.offset = {m.a4, m.b4, m.c4};
  return out;
}

// A scaled transform is a term for Sum, not a placement by itself; the weights of the terms must
// add up to 1 before the result is applied to a point.
Affine Weighted(const Affine& a, double weight) {
  return Affine{a.linear * weight, a.offset * weight};
}

Affine Sum(const Affine& a, const Affine& b) {
  return Affine{a.linear + b.linear, a.offset + b.offset};
}

// The start of a sum, with a zero matrix where a transform that moves nothing would have an
// identity.
Affine Zero() { return Affine{Mat3::Zero(), Vec3::Zero()}; }

// Every file assimp opens (the source and whatever it names: materials, archives, animations)
// opens without waiting and only when it is a regular file; assimp only ever reads.
class RegularFileStream : public Assimp::DefaultIOStream {
 public:
  // Opens up the base class's protected constructor, so that a stream can be built on a FILE that
  // is already open.
  RegularFileStream(std::FILE* file, const std::string& name) : DefaultIOStream(file, name) {}
};

class RegularFileSystem : public Assimp::DefaultIOSystem {
 public:
  Assimp::IOStream* Open(const char* path, const char* mode) override {
    // Turns down modes that could write: "rb" passes, "r+b" does not. A null stream tells assimp
    // that the file could not be opened.
    if (path == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
    OpenedFile opened = OpenRegularFile(path, FileAccess::Read);
    if (!opened.file.IsOpen()) return nullptr;
    // fdopen takes over the descriptor only if it succeeds, so opened.file keeps it until then.
    // Releasing it earlier would leak it on failure; not releasing it would close it twice.
    std::FILE* file = ::fdopen(opened.file.get(), "rb");
    if (file == nullptr) return nullptr;
    opened.file.Release();  // the stream closes it
    return new RegularFileStream(file, path);
  }
};

// Fills one scene from one assimp scene. nodeRecords_ runs parallel to scene_.nodes, and
// nodeIndex_ is the way back from an assimp node to its index.
class SceneReader {
 public:
  SceneReader(const aiScene& ai, SourceScene& scene) : ai_(ai), scene_(scene) {}

  bool Read(std::string& error) {
    // The whole tree comes first, since a mesh may be weighted to bones that stand later in it
    // than the node holding the mesh.
    AddNode(*ai_.mRootNode, -1);
    ReadMaterials();
    ReadEmbeddedTextures();
    for (std::size_t i = 0; i < scene_.nodes.size(); ++i) {
      const aiNode& node = *nodeRecords_[i];
      for (unsigned k = 0; k < node.mNumMeshes; ++k) {
        // Meshes are added for the nodes that place them, so an unskinned mesh placed by two nodes
        // appears twice, with vertices of its own each time.
        if (!AddMesh(node.mMeshes[k], static_cast<int>(i), error)) return false;
      }
    }
    return true;
  }

 private:
  // Appends the node before its children, which gives parents the lower index. The parent's global
  // transform is complete by then, so one Compose is enough.
  void AddNode(const aiNode& node, int parent) {
    const int index = static_cast<int>(scene_.nodes.size());
    SourceNode record;
    record.name = node.mName.C_Str();
    record.parent = parent;
    record.global = ToAffine(node.mTransformation);
    if (parent >= 0) {
      // This reference is good only until the push_back below, which may move the nodes.
      SourceNode& up = scene_.nodes[static_cast<std::size_t>(parent)];
      record.global = Compose(up.global, record.global);
      up.children.push_back(index);
    }
    record.holdsMesh = node.mNumMeshes > 0;
    scene_.nodes.push_back(std::move(record));
    nodeRecords_.push_back(&node);
    nodeIndex_[&node] = index;
    for (unsigned i = 0; i < node.mNumChildren; ++i) AddNode(*node.mChildren[i], index);
  }

  void ReadMaterials() {
    for (unsigned i = 0; i < ai_.mNumMaterials; ++i) {
      const aiMaterial& material = *ai_.mMaterials[i];
      SourceMaterial record;
      record.name = material.GetName().C_Str();
      aiColor4D colour;
      // The base colour is asked for only when there is no diffuse colour; with neither, the
      // record keeps its default.
      if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS ||
          material.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) {
        record.diffuse = {colour.r, colour.g, colour.b, colour.a};
      }
      float opacity = 1.0f;
      // A separate opacity replaces the alpha that came with the colour.
      if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) record.diffuse.a = opacity;
      aiString path;
      if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
          material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS) {
        // An embedded texture is found by its pointer and stored as an index, with textureFile
        // left empty; otherwise the path is kept as the file gives it.
        const aiTexture* embedded = ai_.GetEmbeddedTexture(path.C_Str());
        if (embedded != nullptr) {
          for (unsigned t = 0; t < ai_.mNumTextures; ++t) {
            if (ai_.mTextures[t] == embedded) record.embeddedTexture = static_cast<int>(t);
          }
        } else {
          record.textureFile = path.C_Str();
        }
      }
      scene_.materials.push_back(std::move(record));
    }
  }

  void ReadEmbeddedTextures() {
    for (unsigned t = 0; t < ai_.mNumTextures; ++t) {
      const aiTexture& texture = *ai_.mTextures[t];
      EmbeddedTexture record;
      // In assimp a height of 0 means a compressed image file held in memory, with mWidth as its
      // length in bytes and a format hint beside it. Otherwise pcData holds width times height
      // texels.
      if (texture.mHeight == 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture.pcData);
        record.encoded.assign(bytes, bytes + texture.mWidth);
        record.formatHint = texture.achFormatHint;
      } else {
        record.width = static_cast<int>(texture.mWidth);
        record.height = static_cast<int>(texture.mHeight);
        const std::size_t count = static_cast<std::size_t>(texture.mWidth) * texture.mHeight;
        record.rgba.reserve(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
          const aiTexel& texel = texture.pcData[i];
          // Texels lie in memory as b, g, r, a, so they are put in r, g, b, a order one by one: a
          // 2 by 2 texture gives 16 bytes.
          record.rgba.insert(record.rgba.end(), {texel.r, texel.g, texel.b, texel.a});
        }
      }
      scene_.embeddedTextures.push_back(std::move(record));
    }
  }

  // Per vertex, the weighted bones and the blend of their bone-to-scene transforms.
  struct Skinning {
    std::vector<std::vector<Influence>> influences;
    std::vector<Affine> blend;
  };

  // Goes bone by bone, because assimp lists weights under the bone, and gathers them by vertex.
  // The blend is a plain weighted sum here; AddMesh divides it by the total weight.
  bool SkinningOf(const aiMesh& mesh, Skinning& out, std::string& error) {
    out.influences.assign(mesh.mNumVertices, {});
    out.blend.assign(mesh.mNumVertices, Zero());
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
      const aiBone& bone = *mesh.mBones[b];
      const aiNode* node = ai_.mRootNode->FindNode(bone.mName);
      if (node == nullptr) {
        error = std::string("bone '") + bone.mName.C_Str() + "' of mesh '" + mesh.mName.C_Str() +
                "' has no node";
        return false;
      }
      const int index = nodeIndex_.at(node);
      // Set even when none of the bone's weights counts for a vertex.
      scene_.nodes[static_cast<std::size_t>(index)].isBone = true;
      // The offset matrix takes a vertex from mesh space to bone space, and the bone's global
      // transform takes it on to the scene.
      const Affine boneToScene = Compose(scene_.nodes[static_cast<std::size_t>(index)].global,
                                         ToAffine(bone.mOffsetMatrix));
      for (unsigned w = 0; w < bone.mNumWeights; ++w) {
        const aiVertexWeight& weight = bone.mWeights[w];
        // Skips weights for vertices the mesh does not have, and those that are zero, negative or
        // NaN.
        if (weight.mVertexId >= mesh.mNumVertices || !(weight.mWeight > 0.0f)) continue;
        out.influences[weight.mVertexId].push_back({index, weight.mWeight});
        out.blend[weight.mVertexId] =
            Sum(out.blend[weight.mVertexId], Weighted(boneToScene, weight.mWeight));
      }
    }
    return true;
  }

  // Appends the mesh's vertices and triangles to the scene's shared lists, then its record.
  bool AddMesh(unsigned meshIndex, int nodeIndex, std::string& error) {
    const aiMesh& mesh = *ai_.mMeshes[meshIndex];
    // A skinned mesh is placed by its bones, so a second node that places it adds nothing.
    if (mesh.mNumBones > 0 && !skinnedMeshesAdded_.insert(meshIndex).second) return true;
    Skinning skinning;
    if (!SkinningOf(mesh, skinning, error)) return false;
    const Affine& nodePlacement = scene_.nodes[static_cast<std::size_t>(nodeIndex)].global;

    SourceMesh record;
    record.name = mesh.mName.C_Str();
    record.material = static_cast<int>(mesh.mMaterialIndex);
    record.node = nodeIndex;
    record.hasNormals = mesh.HasNormals();
    record.hasTextureCoordinates = mesh.HasTextureCoords(0);
    record.firstVertex = scene_.vertices.size();
    record.vertexCount = mesh.mNumVertices;
    // The index the record will have once it is pushed at the end.
    const int meshNumber = static_cast<int>(scene_.meshes.size());

    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      std::vector<Influence>& influences = skinning.influences[v];
      double total = 0.0;
      for (const Influence& influence : influences) total += influence.weight;
      // A weighted vertex is placed by its bones and an unweighted one by the mesh's node. Weights
      // are scaled to sum to 1: 0.5 and 0.3 become 0.625 and 0.375, with the blend scaled by the
      // same 1.25.
      Affine placement = nodePlacement;
      if (total > 0.0) {
        placement = Weighted(skinning.blend[v], 1.0 / total);
        for (Influence& influence : influences) influence.weight /= total;
      } else {
        influences.clear();
      }
      SourceVertex vertex;
      const aiVector3D& p = mesh.mVertices[v];
      vertex.position = placement.Apply({p.x, p.y, p.z});
      if (record.hasNormals) {
        const aiVector3D& n = mesh.mNormals[v];
        // Normals need a matrix of their own, because under uneven scaling the placement itself
        // would tilt them off the surface.
        vertex.normal = (NormalMatrix(placement.linear) * Vec3{n.x, n.y, n.z}).normalized();
      }
      if (record.hasTextureCoordinates) {
        vertex.u = mesh.mTextureCoords[0][v].x;
        vertex.v = mesh.mTextureCoords[0][v].y;
      }
      vertex.influences = std::move(influences);
      scene_.vertices.push_back(std::move(vertex));
    }
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // Points and lines stay as they are when assimp triangulates; they are counted and left out.
      if (face.mNumIndices != 3) {
        ++scene_.droppedPrimitives;
        continue;
      }
      SourceTriangle triangle;
      for (int c = 0; c < 3; ++c) {
        // Turns a mesh's own index into a scene-wide one: with firstVertex 100, corner 7 becomes
        // 107.
        triangle.corners[c] = static_cast<std::uint32_t>(record.firstVertex + face.mIndices[c]);
      }
      triangle.mesh = meshNumber;
      scene_.triangles.push_back(triangle);
    }
    // Moved in last, since the loops above still read the record.
    scene_.meshes.push_back(std::move(record));
    return true;
  }

  const aiScene& ai_;
  SourceScene& scene_;
  std::vector<const aiNode*> nodeRecords_;
  std::unordered_map<const aiNode*, int> nodeIndex_;
  std::unordered_set<unsigned> skinnedMeshesAdded_;
};

}  // namespace

// On false, error says why, and scene is not to be used: it may be unchanged or partly filled,
// depending on the step that failed.
bool ImportSourceScene(const std::filesystem::path& file, SourceScene& scene, std::string& error) {
  Assimp::Importer importer;
  importer.SetIOHandler(new RegularFileSystem);  // the importer owns it
  // Pivot helper nodes would sit between a rig's bones and hide their names.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const aiScene* ai = importer.ReadFile(
      file.string(), aiProcess_Triangulate | aiProcess_FlipUVs | aiProcess_ValidateDataStructure);
  std::size_t fileVertices = 0;
  if (ai != nullptr) {
    // Counts vertices before joining, taking a mesh once however many nodes place it.
    for (unsigned m = 0; m < ai->mNumMeshes; ++m) fileVertices += ai->mMeshes[m]->mNumVertices;
    // Joined apart from the rest, so that the report can say how many there were.
    ai = importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices);
  }
  // Covers a failed read and a failed joining step alike, since ai is null after either.
  if (ai == nullptr || ai->mRootNode == nullptr) {
    error = importer.GetErrorString();
    if (error.empty()) error = "the file holds no scene";
    return false;
  }
  scene = SourceScene{};
  scene.file = file;
  scene.fileVertices = fileVertices;
  SceneReader reader(*ai, scene);
  return reader.Read(error);
}

}  // namespace convert
