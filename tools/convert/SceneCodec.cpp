/*
 * Flattens a SourceScene into one string of bytes and rebuilds it from them. Writer appends raw
 * values, Reader takes them back with bounds checks, and the paired Encode and Decode functions
 * fix the field order, so the two sides of a pair must change together. Numbers go out in the
 * machine's own byte order and sizes, so both ends need the same layout of types. DecodeScene ends
 * with Consistent, which checks the links between records once they have been read.
 */
#include "tools/convert/SceneCodec.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace convert {

namespace {

// Nothing in the output marks a value's type or name, so Reader has to ask for the same types in
// the same order.
class Writer {
 public:
  template <typename T>
  void Plain(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // Counts take 8 bytes whatever the width of size_t; DecodeScene's minimum of 8 bytes an item
  // rests on this.
  void Count(std::size_t count) { Plain(static_cast<std::uint64_t>(count)); }
  void Vector(const Vec3& v) {
    for (int i = 0; i < 3; ++i) Plain(v[i]);
  }
  // The matrix goes entry by entry, row by row, so the bytes do not depend on how the matrix type
  // stores them.
  void Placement(const Affine& a) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) Plain(a.linear(r, c));
    }
    Vector(a.offset);
  }
  void Text(const std::string& text) {
    Count(text.size());
    bytes_.append(text);
  }
  // For element types without pointers or containers, whose memory can be copied as it stands. The
  // count is in elements, not bytes.
  template <typename T>
  void Bytes(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Count(values.size());
    if (values.empty()) return;
    bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  // Moves the bytes out, so the writer is finished after this call.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads from a view it does not own, so the bytes must outlive it. offset_ never passes the end of
// the view, which keeps the subtraction from wrapping when the bytes left are worked out. A read
// returns false when the bytes run out, and the callers stop there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  bool Plain(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes_.size() - offset_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + offset_, sizeof value);
    offset_ += sizeof value;
    return true;
  }
  bool Vector(Vec3& v) {
    for (int i = 0; i < 3; ++i) {
      if (!Plain(v[i])) return false;
    }
    return true;
  }
  bool Placement(Affine& a) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (!Plain(a.linear(r, c))) return false;
      }
    }
    return Vector(a.offset);
  }
  // A count of items of at least itemBytes each: never more than the bytes left could hold.
  bool Count(std::size_t& count, std::size_t itemBytes) {
    std::uint64_t value = 0;
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 20 bytes
    // left and 8 an item, a count of 2 passes and 3 fails, before a caller resizes anything to it.
    if (!Plain(value) || value > (bytes_.size() - offset_) / itemBytes) return false;
    count = static_cast<std::size_t>(value);
    return true;
  }
  bool Text(std::string& text) {
    std::size_t size = 0;
    // A count that passes with one byte an item also keeps the substr and the step past it within
    // the view.
    if (!Count(size, 1)) return false;
    text.assign(bytes_.substr(offset_, size));
    offset_ += size;
    return true;
  }
  template <typename T>
  bool Bytes(std::vector<T>& values) {
    std::size_t count = 0;
    if (!Count(count, sizeof(T))) return false;
    values.resize(count);
    if (count == 0) return true;  // an empty vector may hold no storage to copy into
    std::memcpy(values.data(), bytes_.data() + offset_, count * sizeof(T));
    offset_ += count * sizeof(T);
    return true;
  }
  bool AtEnd() const { return offset_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

bool InRange(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

void Encode(Writer& out, const SourceNode& node) {
  out.Text(node.name);
  out.Plain(node.parent);
  out.Bytes(node.children);
  out.Placement(node.global);
  out.Plain(node.isBone);
  out.Plain(node.holdsMesh);
}

// The && chain reads the fields strictly from left to right and stops at the first failure, so its
// order is the format and must match Encode.
bool Decode(Reader& in, SourceNode& node) {
  return in.Text(node.name) && in.Plain(node.parent) && in.Bytes(node.children) &&
         in.Placement(node.global) && in.Plain(node.isBone) && in.Plain(node.holdsMesh);
}

void Encode(Writer& out, const SourceVertex& vertex) {
  out.Vector(vertex.position);
  out.Vector(vertex.normal);
  out.Plain(vertex.u);
  out.Plain(vertex.v);
  out.Bytes(vertex.influences);
}

bool Decode(Reader& in, SourceVertex& vertex) {
  return in.Vector(vertex.position) && in.Vector(vertex.normal) && in.Plain(vertex.u) &&
         in.Plain(vertex.v) && in.Bytes(vertex.influences);
}

void Encode(Writer& out, const SourceMesh& mesh) {
  out.Text(mesh.name);
  out.Plain(mesh.material);
  out.Plain(mesh.node);
  out.Plain(mesh.hasNormals);
  out.Plain(mesh.hasTextureCoordinates);
  out.Count(mesh.firstVertex);
  out.Count(mesh.vertexCount);
}

// The vertex range is read as plain numbers, not through Reader::Count: it describes vertices
// elsewhere in the scene, so it may rightly be larger than the bytes left here. Consistent checks
// it against the vertex list later.
bool Decode(Reader& in, SourceMesh& mesh) {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  if (!(in.Text(mesh.name) && in.Plain(mesh.material) && in.Plain(mesh.node) &&
        in.Plain(mesh.hasNormals) && in.Plain(mesh.hasTextureCoordinates) && in.Plain(first) &&
        in.Plain(count))) {
    return false;
  }
  mesh.firstVertex = static_cast<std::size_t>(first);
  mesh.vertexCount = static_cast<std::size_t>(count);
  return true;
}

void Encode(Writer& out, const SourceMaterial& material) {
  out.Text(material.name);
  out.Plain(material.diffuse);
  out.Text(material.textureFile);
  out.Plain(material.embeddedTexture);
}

bool Decode(Reader& in, SourceMaterial& material) {
  return in.Text(material.name) && in.Plain(material.diffuse) && in.Text(material.textureFile) &&
         in.Plain(material.embeddedTexture);
}

void Encode(Writer& out, const EmbeddedTexture& texture) {
  out.Bytes(texture.encoded);
  out.Text(texture.formatHint);
  out.Plain(texture.width);
  out.Plain(texture.height);
  out.Bytes(texture.rgba);
}

bool Decode(Reader& in, EmbeddedTexture& texture) {
  return in.Bytes(texture.encoded) && in.Text(texture.formatHint) && in.Plain(texture.width) &&
         in.Plain(texture.height) && in.Bytes(texture.rgba);
}

// Writes the count, then the items through the Encode overload for their type.
template <typename T>
void EncodeAll(Writer& out, const std::vector<T>& items) {
  out.Count(items.size());
  for (const T& item : items) Encode(out, item);
}

// minimumBytes is a lower bound on one item's encoded size, and must not exceed the true minimum
// or good input would be refused. It keeps the resize in proportion to the bytes at hand. 8 holds
// for the record types decoded here because each contains at least one string or vector, whose
// count alone takes 8 bytes.
template <typename T>
bool DecodeAll(Reader& in, std::vector<T>& items, std::size_t minimumBytes) {
  std::size_t count = 0;
  if (!in.Count(count, minimumBytes)) return false;
  items.resize(count);
  for (T& item : items) {
    if (!Decode(in, item)) return false;
  }
  return true;
}

// What the rest of the converter takes for granted of a scene read through assimp.
bool Consistent(const SourceScene& scene) {
  if (scene.nodes.empty()) return false;
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    const SourceNode& node = scene.nodes[i];
    // Node 0 is the sole root, and other nodes come after their parent. Indices therefore fall on
    // the way up and rise on the way down, so walks along parents or children must end. Node 3,
    // for example, may have a parent from 0 to 2 and children from 4 up.
    if (i == 0 ? node.parent != -1 : !(node.parent >= 0 && static_cast<std::size_t>(node.parent) < i)) {
      return false;
    }
    for (int child : node.children) {
      if (!InRange(child, scene.nodes.size()) || static_cast<std::size_t>(child) <= i) return false;
    }
  }
  for (const SourceVertex& vertex : scene.vertices) {
    for (const Influence& influence : vertex.influences) {
      if (!InRange(influence.node, scene.nodes.size())) return false;
    }
  }
  for (const SourceMesh& mesh : scene.meshes) {
    // firstVertex is checked first so that the subtraction cannot wrap; adding the two numbers
    // instead could overflow. With 100 vertices and firstVertex 90, a vertexCount of up to 10
    // passes.
    if (!InRange(mesh.node, scene.nodes.size()) || mesh.firstVertex > scene.vertices.size() ||
        mesh.vertexCount > scene.vertices.size() - mesh.firstVertex) {
      return false;
    }
  }
  for (const SourceTriangle& triangle : scene.triangles) {
    if (!InRange(triangle.mesh, scene.meshes.size())) return false;
    // Corners index the whole scene's vertex list, not the mesh's own range.
    for (std::uint32_t corner : triangle.corners) {
      if (corner >= scene.vertices.size()) return false;
    }
  }
  for (const SourceMaterial& material : scene.materials) {
    // -1 stands for no embedded texture.
    if (material.embeddedTexture != -1 &&
        !InRange(material.embeddedTexture, scene.embeddedTextures.size())) {
      return false;
    }
  }
  for (const EmbeddedTexture& texture : scene.embeddedTextures) {
    // Four bytes a pixel: 2 by 3 needs 24. A texture kept in its encoded form has width and height
    // 0, so its rgba must be empty.
    if (texture.width < 0 || texture.height < 0 ||
        texture.rgba.size() != static_cast<std::size_t>(texture.width) *
                                   static_cast<std::size_t>(texture.height) * 4) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The order of the parts must match DecodeScene. Triangles are copied as one block; the other
// lists hold strings or vectors and go item by item.
std::string EncodeScene(const SourceScene& scene) {
  Writer out;
  out.Text(scene.file.string());
  EncodeAll(out, scene.nodes);
  EncodeAll(out, scene.vertices);
  out.Bytes(scene.triangles);
  EncodeAll(out, scene.meshes);
  EncodeAll(out, scene.materials);
  EncodeAll(out, scene.embeddedTextures);
  out.Count(scene.droppedPrimitives);
  out.Count(scene.fileVertices);
  return out.Take();
}

// scene is emptied at the start and again on failure, so a caller never sees a half-read one.
bool DecodeScene(std::string_view bytes, SourceScene& scene) {
  scene = SourceScene{};
  Reader in(bytes);
  std::string file;
  std::uint64_t dropped = 0;
  std::uint64_t fileVertices = 0;
  // The two closing numbers are tallies, not sizes of data that follows, so they are read without
  // Reader::Count's limit. AtEnd turns down input with bytes left over.
  const bool read = in.Text(file) && DecodeAll(in, scene.nodes, 8) &&
                    DecodeAll(in, scene.vertices, 8) && in.Bytes(scene.triangles) &&
                    DecodeAll(in, scene.meshes, 8) && DecodeAll(in, scene.materials, 8) &&
                    DecodeAll(in, scene.embeddedTextures, 8) && in.Plain(dropped) &&
                    in.Plain(fileVertices) && in.AtEnd();
  if (!read || !Consistent(scene)) {
    scene = SourceScene{};
    return false;
  }
  scene.file = file;
  scene.droppedPrimitives = static_cast<std::size_t>(dropped);
  scene.fileVertices = static_cast<std::size_t>(fileVertices);
  return true;
}

}  // namespace convert
