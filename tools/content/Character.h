#pragma once
// A sample character as the generator writes it: the model file's content, the textures it
// names, and the parts it was built from (for checking each part's shape).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/ModelFileWriter.h"
#include "tools/content/Image.h"
#include "tools/content/Loft.h"
#include "tools/content/Skeleton.h"

namespace content {

struct NamedImage {
  std::string fileName;  // relative to the model file's folder
  Image image;
};

struct CharacterPart {
  std::string name;
  bool textured = false;
  std::uint32_t firstVertex = 0;  // the part's vertices are a run of the model's
  std::uint32_t vertexCount = 0;
  std::vector<Vec3> positions;                // bind pose, model space
  std::vector<std::array<int, 3>> triangles;  // into positions, wound as in the model
};

struct Character {
  std::string name;
  std::string modelFileName;
  ModelFileContent model;
  std::vector<NamedImage> textures;
  std::vector<CharacterPart> parts;
};

// What a painter gives for one surface point: the colour before lighting, and how self-lit it is.
struct Paint {
  Rgb albedo;
  float glow = 0.0f;
};
using Painter = std::function<Paint(const SurfacePoint&)>;

// A flat-coloured material, drawn in a few lit bands chosen per face.
struct FlatMaterial {
  Rgb albedo;
  int bands = 4;
  float glow = 0.0f;
};

// Collects lofts with their surfaces and turns them into a character: one textured subset (a
// baked atlas) when any part is textured, then one subset per flat material band in use.
class CharacterBuilder {
 public:
  CharacterBuilder(std::string name, const JointLayout& layout, std::uint32_t vertexFormat);

  void AddTextured(std::string partName, const Loft& loft, Painter painter);
  void AddFlat(std::string partName, const Loft& loft, const FlatMaterial& material);

  // Packs and paints the atlas (atlasSize texels square) when there are textured parts.
  Character Build(int atlasSize) const;

 private:
  struct Part {
    std::string name;
    LoftMesh mesh;
    bool textured = false;
    Painter painter;
    FlatMaterial flat;
  };

  std::string name_;
  JointLayout layout_;
  std::uint32_t vertexFormat_;
  std::vector<Part> parts_;
};

// Vertex-format codes of the model file.
constexpr std::uint32_t kFormatPosition = 0x100C;
constexpr std::uint32_t kFormatNormal = 0x101C;
constexpr std::uint32_t kFormatTexture = 0x110C;
constexpr std::uint32_t kFormatNormalTexture = 0x111C;

}  // namespace content
