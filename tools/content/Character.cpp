/*
 * Turns lofts and their surfaces into the content of one model file. AddTextured and AddFlat mesh
 * each loft at once and queue it as a part; Build then sizes, packs and paints the atlas, and
 * after that appends vertices, skin points, indices and subsets part by part in the order of
 * adding. The atlas subset goes in first because textured faces refer to subset 0. Lighting is
 * baked in on both paths, per texel for textured parts and per face for flat ones.
 */
#include "tools/content/Character.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/Text.h"
#include "tools/content/Lighting.h"

namespace content {

namespace {

constexpr int kRegionPadding = 2;    // texels painted beyond each region's edge
constexpr float kMaxDensity = 5.0f;  // texels per model unit; about 1.7 per pixel at scale 3
constexpr int kMaxVertices = 65535;  // 16-bit indices

// x and y mark the outer corner, padding included, while the inner sizes leave the padding out: an
// inner width of 20 takes 24 texels in the atlas. Flat parts keep all zeros.
struct Region {
  int x = 0;
  int y = 0;
  int innerWidth = 0;
  int innerHeight = 0;
};

// Shelf packing, tallest first. False when the regions do not fit.
bool PackRegions(std::vector<Region>& regions, int atlasSize) {
  // Sorting indices leaves the regions in the caller's order, which Build relies on to hand the
  // positions back to their parts.
  std::vector<std::size_t> order(regions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&regions](std::size_t a, std::size_t b) {
    return regions[a].innerHeight > regions[b].innerHeight;
  });
  int x = 0;
  int y = 0;
  int shelfHeight = 0;
  for (std::size_t index : order) {
    Region& region = regions[index];
    const int width = region.innerWidth + 2 * kRegionPadding;
    const int height = region.innerHeight + 2 * kRegionPadding;
    if (width > atlasSize) return false;
    // A full row starts a new shelf below. The first region on a shelf is its tallest, so later
    // ones cannot reach into the next shelf.
    if (x + width > atlasSize) {
      x = 0;
      y += shelfHeight;
      shelfHeight = 0;
    }
    if (y + height > atlasSize) return false;
    region.x = x;
    region.y = y;
    x += width;
    shelfHeight = std::max(shelfHeight, height);
  }
  return true;
}

// Atlas coordinates of a region's local (u, v): texel centres from the first to the last.
float AtlasCoordinate(int origin, int inner, float local, int atlasSize) {
  // With origin 0 and inner 11, local 0 gives texel 2.5 and local 1 gives 12.5, so filtering at
  // either end blends with painted padding.
  const float texel =
      static_cast<float>(origin + kRegionPadding) + 0.5f + local * static_cast<float>(inner - 1);
  return texel / static_cast<float>(atlasSize);
}

// The inverse step in region texels, where whole numbers are texel centres: with inner 11, texel 2
// gives 0, texel 12 gives 1 and the padding texel 0 gives -0.2.
float LocalCoordinate(float texel, int inner) {
  return inner > 1 ? (texel - static_cast<float>(kRegionPadding)) / static_cast<float>(inner - 1)
                   : 0.5f;
}

// Paints one region with 2 x 2 samples a texel; u wraps around the loft, v stops at its ends.
void PaintRegion(Image& atlas, const Region& region, const LoftMesh& mesh, const Painter& painter) {
  const int width = region.innerWidth + 2 * kRegionPadding;
  const int height = region.innerHeight + 2 * kRegionPadding;
  constexpr float kOffsets[2] = {-0.25f, 0.25f};
  for (int ty = 0; ty < height; ++ty) {
    for (int tx = 0; tx < width; ++tx) {
      Rgb sum;
      for (float oy : kOffsets) {
        for (float ox : kOffsets) {
          float u = LocalCoordinate(static_cast<float>(tx) + ox, region.innerWidth);
          // Brings the padding back into range from the other side of the seam: -0.2 becomes 0.8.
          u -= std::floor(u);
          const float v = std::clamp(
              LocalCoordinate(static_cast<float>(ty) + oy, region.innerHeight), 0.0f, 1.0f);
          const SurfacePoint point = EvaluateLoft(mesh, u, v);
          const Paint paint = painter(point);
          sum = sum + ShadeSurface(paint.albedo, point.normal, paint.glow);
        }
      }
      atlas.Set(region.x + tx, region.y + ty, sum * 0.25f);
    }
  }
}

bool HasTexture(std::uint32_t vertexFormat) { return (vertexFormat & 0x100u) != 0; }

Material MaterialOf(Rgb colour) {
  Material material;
  material.Diffuse = {colour.r, colour.g, colour.b, 1.0f};
  material.Ambient = material.Diffuse;
  return material;
}

using FlatKey = std::tuple<float, float, float, float, int>;

}  // namespace

CharacterBuilder::CharacterBuilder(std::string name, const JointLayout& layout,
                                   std::uint32_t vertexFormat)
    : name_(std::move(name)), layout_(layout), vertexFormat_(vertexFormat) {}

// The format is checked before anything is queued, so this throw leaves the builder as it was.
void CharacterBuilder::AddTextured(std::string partName, const Loft& loft, Painter painter) {
  if (!HasTexture(vertexFormat_)) {
    throw std::logic_error(name_ + ": textured part in a format without texture coordinates");
  }
  parts_.push_back({std::move(partName), BuildLoft(loft), true, std::move(painter), {}});
}

void CharacterBuilder::AddFlat(std::string partName, const Loft& loft,
                               const FlatMaterial& material) {
  parts_.push_back({std::move(partName), BuildLoft(loft), false, {}, material});
}

Character CharacterBuilder::Build(int atlasSize) const {
  Character character;
  character.name = name_;
  character.modelFileName = name_ + ".vks";
  ModelFileContent& model = character.model;
  model.vertexFormat = vertexFormat_;

  // Atlas regions, as dense as fits.
  std::vector<Region> regions(parts_.size());
  bool anyTextured = false;
  // Each failed packing shrinks the density by 8 percent for all textured parts alike, so they
  // keep equal texel detail. A circumference of 62 asks for 310 texels at density 5 and 286 at
  // 4.6.
  for (float density = kMaxDensity;; density *= 0.92f) {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (!parts_[i].textured) continue;
      anyTextured = true;
      // At least two texels keep inner - 1 above zero, so the two ends of a loft get different
      // atlas coordinates.
      regions[i].innerWidth =
          std::max(2, static_cast<int>(std::ceil(parts_[i].mesh.circumference * density)));
      regions[i].innerHeight =
          std::max(2, static_cast<int>(std::ceil(parts_[i].mesh.profileLength * density)));
    }
    if (!anyTextured) break;
    std::vector<Region> textured;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].textured) textured.push_back(regions[i]);
    }
    if (PackRegions(textured, atlasSize)) {
      std::size_t next = 0;
      for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].textured) regions[i] = textured[next++];
      }
      break;
    }
  }

  if (anyTextured) {
    NamedImage atlas{name_ + ".png", Image(atlasSize, atlasSize)};
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].textured)
        PaintRegion(atlas.image, regions[i], parts_[i].mesh, parts_[i].painter);
    }
    // White, since colour and lighting are already in the texels. The file name is read here,
    // before the atlas is moved away below.
    model.subsets.push_back({MaterialOf({1.0f, 1.0f, 1.0f}), ToUtf16(atlas.fileName)});
    character.textures.push_back(std::move(atlas));
  }

  std::map<FlatKey, std::uint32_t> flatSubsets;
  std::map<SkinBones, std::int32_t> skinPoints;
  std::uint32_t vertexCount = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    const LoftMesh& mesh = part.mesh;
    const std::uint32_t base = vertexCount;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
      ModelVertex vertex;
      vertex.position = ToFloat3(mesh.positions[v]);
      vertex.normal = ToFloat3(mesh.normals[v]);
      vertex.u = mesh.us[v];
      vertex.v = mesh.vs[v];
      if (part.textured) {
        vertex.u = AtlasCoordinate(regions[i].x, regions[i].innerWidth, mesh.us[v], atlasSize);
        vertex.v = AtlasCoordinate(regions[i].y, regions[i].innerHeight, mesh.vs[v], atlasSize);
      }
      AppendVertex(model, vertex);
      // Vertices with equal bones share one skin point across all parts. The size passed is the
      // count before insertion, which equals the new point's index in model.skinPoints.
      const auto [found, inserted] =
          skinPoints.try_emplace(mesh.skins[v], static_cast<std::int32_t>(skinPoints.size()));
      if (inserted) {
        ModelFileSkinPoint point;
        point.boneIndices = mesh.skins[v].slots;
        point.position = ToFloat3(layout_.At(JointInSlot(mesh.skins[v].slots[0])));
        model.skinPoints.push_back(point);
      }
      model.vertexSkinPoints.push_back(found->second);
      ++vertexCount;
    }
    // Checked before this part's indices are narrowed to 16 bits, where a larger value would wrap
    // to another vertex.
    if (vertexCount > kMaxVertices) {
      throw std::length_error(name_ + ": more vertices than 16-bit indices reach");
    }

    CharacterPart record{part.name,          part.textured,  base,
                         vertexCount - base, mesh.positions, mesh.triangles};
    for (const auto& triangle : mesh.triangles) {
      std::uint32_t subset = 0;
      if (!part.textured) {
        const Vec3 a = mesh.positions[static_cast<std::size_t>(triangle[0])];
        // The cross product follows the triangle's winding, so the corner order decides which way
        // the face is lit.
        const Vec3 faceNormal = (mesh.positions[static_cast<std::size_t>(triangle[1])] - a)
                                    .cross(mesh.positions[static_cast<std::size_t>(triangle[2])] - a);
        int band = 0;
        const Rgb colour =
            ShadeBand(part.flat.albedo, faceNormal, part.flat.bands, part.flat.glow, band);
        const FlatKey key{part.flat.albedo.r, part.flat.albedo.g, part.flat.albedo.b,
                          part.flat.glow, band};
        // Faces of different parts share a subset when albedo, glow and band agree; the first such
        // face supplies the material.
        const auto [entry, inserted] =
            flatSubsets.try_emplace(key, static_cast<std::uint32_t>(model.subsets.size()));
        if (inserted) model.subsets.push_back({MaterialOf(colour), u""});
        subset = entry->second;
      }
      for (int corner : triangle) {
        model.indices.push_back(
            static_cast<std::uint16_t>(base + static_cast<std::uint32_t>(corner)));
      }
      model.faceSubsets.push_back(subset);
    }
    character.parts.push_back(std::move(record));
  }
  model.vertexCount = vertexCount;
  FillBones(layout_, model.bones);
  model.anchor = ToFloat3(layout_.At(Joint::Torso));
  return character;
}

}  // namespace content
