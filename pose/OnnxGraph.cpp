/*
 * Extracts nodes, constants and the names of inputs and outputs from the protocol-buffer bytes of
 * an ONNX model. Fields steps through one message, and the Read functions pick out the field
 * numbers they know, opening a nested message by starting another Fields on that field's bytes.
 * Unknown field numbers are passed over. ReadGraph is the way in, and a failure further down ends
 * the whole read with a message in error.
 */
#include "pose/OnnxGraph.h"

#include <cstring>

namespace pose::onnx {

namespace {

// Protocol buffer wire types.
constexpr int kVarint = 0;
constexpr int kFixed64 = 1;
constexpr int kBytes = 2;
constexpr int kFixed32 = 5;

// Field numbers of onnx.proto.
constexpr int kModelGraph = 7;
constexpr int kGraphNode = 1, kGraphInitializer = 5, kGraphInput = 11, kGraphOutput = 12;
constexpr int kNodeInput = 1, kNodeOutput = 2, kNodeOpType = 4, kNodeAttribute = 5;
constexpr int kAttributeName = 1, kAttributeFloat = 2, kAttributeInt = 3, kAttributeText = 4,
              kAttributeFloats = 7, kAttributeInts = 8;
constexpr int kTensorDims = 1, kTensorType = 2, kTensorFloats = 4, kTensorInts = 7,
              kTensorName = 8, kTensorRaw = 9;
constexpr int kValueInfoName = 1;
constexpr std::int64_t kFloatType = 1, kInt64Type = 7;

// The wire type decides which of value and bytes is filled; the other stays zero or empty, so
// readers check wire before they rely on either.
struct Field {
  int number = 0;
  int wire = 0;
  std::uint64_t value = 0;   // varint and fixed fields
  std::string_view bytes;    // length-delimited fields
};

// Reads the fields of one message in turn; a malformed field ends it with failed set.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : rest_(bytes) {}

  // Returns false both at the end of the message and on a malformed field, so a caller must ask
  // Failed after its loop to tell a complete message from a broken one.
  bool Next(Field& field) {
    if (rest_.empty() || failed_) return false;
    std::uint64_t tag = 0;
    // The low three bits of a tag are the wire type and the rest is the field number: 0x3A is 58,
    // which gives number 7 and wire type 2. The upper bound keeps the number within int.
    if (!Varint(tag) || (tag >> 3) == 0 || (tag >> 3) > (1u << 29)) return Fail();
    field = Field{static_cast<int>(tag >> 3), static_cast<int>(tag & 7), 0, {}};
    switch (field.wire) {
      case kVarint:
        return Varint(field.value) || Fail();
      case kFixed64:
        return Fixed(8, field.value) || Fail();
      case kFixed32:
        return Fixed(4, field.value) || Fail();
      case kBytes: {
        std::uint64_t length = 0;
        // The length is compared with what is left before anything is cut, because remove_prefix
        // past the end is undefined behaviour.
        if (!Varint(length) || length > rest_.size()) return Fail();
        field.bytes = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return true;
      }
      default:
        // The remaining wire types carry no length to skip by, so the start of the next field
        // cannot be found.
        return Fail();
    }
  }

  bool Failed() const { return failed_; }

  // Reads one varint from the front of bytes.
  static bool Varint(std::string_view& bytes, std::uint64_t& value) {
    value = 0;
    // Seven bits a byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The shift reaches 63
    // at the tenth byte, and a varint that still goes on after it fails.
    for (int shift = 0; shift < 64; shift += 7) {
      if (bytes.empty()) return false;
      const auto byte = static_cast<unsigned char>(bytes.front());
      bytes.remove_prefix(1);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

 private:
  bool Varint(std::uint64_t& value) { return Varint(rest_, value); }

  bool Fixed(std::size_t size, std::uint64_t& value) {
    if (rest_.size() < size) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // The lowest byte comes first. Going through unsigned char keeps a byte such as 0xFF from
      // being sign-extended over the bytes above it.
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
    }
    rest_.remove_prefix(size);
    return true;
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view rest_;
  bool failed_ = false;
};

float FloatFromBits(std::uint32_t bits) {
  float value;
  // Copying the bytes avoids reading an integer through a float pointer, which the aliasing rules
  // forbid.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A repeated int64 field, packed or one value a field.
bool AppendInts(const Field& field, std::vector<std::int64_t>& out) {
  if (field.wire == kVarint) {
    // Negative numbers are stored as 64-bit two's complement, so the cast turns a varint of all
    // ones back into -1.
    out.push_back(static_cast<std::int64_t>(field.value));
    return true;
  }
  if (field.wire != kBytes) return false;
  std::string_view bytes = field.bytes;
  while (!bytes.empty()) {
    std::uint64_t value = 0;
    if (!Fields::Varint(bytes, value)) return false;
    out.push_back(static_cast<std::int64_t>(value));
  }
  return true;
}

// A repeated float field, packed or one value a field.
bool AppendFloats(const Field& field, std::vector<float>& out) {
  if (field.wire == kFixed32) {
    out.push_back(FloatFromBits(static_cast<std::uint32_t>(field.value)));
    return true;
  }
  // Without the multiple-of-4 check, the last copy below could read past the end of the field.
  if (field.wire != kBytes || field.bytes.size() % 4 != 0) return false;
  for (std::size_t at = 0; at < field.bytes.size(); at += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, field.bytes.data() + at, 4);  // little-endian, as x86 is
    out.push_back(FloatFromBits(bits));
  }
  return true;
}

bool ReadAttribute(std::string_view bytes, Attribute& attribute) {
  Fields fields(bytes);
  Field field;
  while (fields.Next(field)) {
    bool ok = true;
    switch (field.number) {
      case kAttributeName: ok = field.wire == kBytes; attribute.name = field.bytes; break;
      case kAttributeFloat:
        ok = field.wire == kFixed32;
        attribute.f = FloatFromBits(static_cast<std::uint32_t>(field.value));
        break;
      case kAttributeInt:
        ok = field.wire == kVarint;
        attribute.i = static_cast<std::int64_t>(field.value);
        break;
      case kAttributeText: ok = field.wire == kBytes; attribute.s = field.bytes; break;
      case kAttributeFloats: ok = AppendFloats(field, attribute.floats); break;
      case kAttributeInts: ok = AppendInts(field, attribute.ints); break;
      default: break;
    }
    if (!ok) return false;
  }
  return !fields.Failed();
}

bool AppendText(const Field& field, std::vector<std::string>& out) {
  if (field.wire != kBytes) return false;
  out.emplace_back(field.bytes);
  return true;
}

bool ReadNode(std::string_view bytes, Node& node) {
  Fields fields(bytes);
  Field field;
  while (fields.Next(field)) {
    bool ok = true;
    switch (field.number) {
      case kNodeInput: ok = AppendText(field, node.inputs); break;
      case kNodeOutput: ok = AppendText(field, node.outputs); break;
      case kNodeOpType: ok = field.wire == kBytes; node.opType = field.bytes; break;
      case kNodeAttribute:
        node.attributes.emplace_back();
        // The attribute is filled in place at the end of the list. A failure can leave it half
        // read, which does no harm because ReadGraph then returns nothing.
        ok = field.wire == kBytes && ReadAttribute(field.bytes, node.attributes.back());
        break;
      default: break;
    }
    if (!ok) return false;
  }
  return !fields.Failed();
}

// The element count of dims, or -1 when a dimension is negative or the count is too large.
std::int64_t ElementCount(const std::vector<std::int64_t>& dims) {
  // With no dimensions the count stays 1, which is how ONNX describes a scalar.
  std::int64_t count = 1;
  for (const std::int64_t d : dims) {
    // The limit is divided instead of the count multiplied, so the product can never overflow. A
    // zero dimension skips the division and makes the count 0.
    if (d < 0 || (d > 0 && count > kMaxTensorElements / d)) return -1;
    count *= d;
  }
  return count;
}

bool ReadTensor(std::string_view bytes, std::string& name, Tensor& tensor, std::string& error) {
  Fields fields(bytes);
  Field field;
  std::int64_t type = 0;
  // Fields may come in any order, so the raw bytes are only noted here and decoded after the loop,
  // when type and shape are known.
  std::string_view raw;
  bool hasRaw = false;
  bool ok = true;
  while (ok && fields.Next(field)) {
    switch (field.number) {
      case kTensorDims: ok = AppendInts(field, tensor.dims); break;
      case kTensorType: ok = field.wire == kVarint; type = static_cast<std::int64_t>(field.value); break;
      case kTensorFloats: ok = AppendFloats(field, tensor.floats); break;
      case kTensorInts: ok = AppendInts(field, tensor.ints); break;
      case kTensorName: ok = field.wire == kBytes; name = field.bytes; break;
      case kTensorRaw: ok = field.wire == kBytes; raw = field.bytes; hasRaw = true; break;
      default: break;
    }
  }
  if (!ok || fields.Failed()) {
    error = "a constant is malformed";
    return false;
  }
  const std::int64_t count = ElementCount(tensor.dims);
  // This has to come before the casts to size_t below, which would turn -1 into a huge number.
  if (count < 0) {
    error = "constant " + name + " has a bad shape";
    return false;
  }
  // A constant without a type field still has type 0 and is refused here as well.
  if (type != kFloatType && type != kInt64Type) {
    error = "constant " + name + " is of type " + std::to_string(type) + " (FLOAT or INT64 are read)";
    return false;
  }
  const std::size_t size = type == kFloatType ? 4 : 8;
  if (hasRaw) {
    // Dimensions {2, 3} of FLOAT need exactly 6 * 4 = 24 bytes. The equality also bounds the
    // copies below, since the destination is sized from count and the copy from raw.
    if (raw.size() != static_cast<std::size_t>(count) * size) {
      error = "constant " + name + " holds " + std::to_string(raw.size()) + " bytes for " +
              std::to_string(count) + " elements";
      return false;
    }
    if (type == kFloatType) {
      tensor.floats.resize(static_cast<std::size_t>(count));
      std::memcpy(tensor.floats.data(), raw.data(), raw.size());
    } else {
      tensor.ints.resize(static_cast<std::size_t>(count));
      std::memcpy(tensor.ints.data(), raw.data(), raw.size());
    }
  }
  const std::size_t held = type == kFloatType ? tensor.floats.size() : tensor.ints.size();
  // Constants given as typed values are first measured against their shape here. Values in the
  // list of the other type are refused too, so an accepted constant fills only the list that its
  // type names.
  if (held != static_cast<std::size_t>(count) || (type == kFloatType ? !tensor.ints.empty() : !tensor.floats.empty())) {
    error = "constant " + name + " holds " + std::to_string(held) + " values for " +
            std::to_string(count) + " elements";
    return false;
  }
  return true;
}

// Keeps the name alone; the value's type and shape are passed over. A value without a name fails.
bool ReadValueName(const Field& field, std::vector<std::string>& out) {
  if (field.wire != kBytes) return false;
  Fields fields(field.bytes);
  Field inner;
  std::string name;
  while (fields.Next(inner)) {
    if (inner.number == kValueInfoName && inner.wire == kBytes) name = inner.bytes;
  }
  if (fields.Failed() || name.empty()) return false;
  out.push_back(name);
  return true;
}

bool ReadGraphMessage(std::string_view bytes, Graph& graph, std::string& error) {
  Fields fields(bytes);
  Field field;
  // Held back until the whole graph is read, because a constant may come after the input of the
  // same name.
  std::vector<std::string> inputs;
  while (fields.Next(field)) {
    switch (field.number) {
      case kGraphNode:
        graph.nodes.emplace_back();
        if (field.wire != kBytes || !ReadNode(field.bytes, graph.nodes.back())) {
          // The node is already in the list, so the number in the message counts from 1.
          error = "node " + std::to_string(graph.nodes.size()) + " is malformed";
          return false;
        }
        break;
      case kGraphInitializer: {
        std::string name;
        Tensor tensor;
        if (field.wire != kBytes || !ReadTensor(field.bytes, name, tensor, error)) {
          if (error.empty()) error = "a constant is malformed";
          return false;
        }
        // emplace leaves an existing entry alone and reports false, so a repeated name is caught
        // instead of one constant being dropped unnoticed.
        if (name.empty() || !graph.constants.emplace(name, std::move(tensor)).second) {
          error = "constant \"" + name + "\" is unnamed or named twice";
          return false;
        }
        break;
      }
      case kGraphInput:
      case kGraphOutput:
        if (!ReadValueName(field, field.number == kGraphInput ? inputs : graph.outputs)) {
          error = "a graph input or output is malformed";
          return false;
        }
        break;
      default: break;
    }
  }
  if (fields.Failed()) {
    error = "the graph is cut off or malformed";
    return false;
  }
  // A model may list its constants among the graph's inputs too. Only names without a constant
  // remain, which are those that need data at run time.
  for (std::string& input : inputs) {
    if (graph.constants.count(input) == 0) graph.inputs.push_back(std::move(input));
  }
  return true;
}

}  // namespace

// Gives the first match, or nullptr when the node has no such attribute. The pointer leads into
// attributes and lasts only as long as that list is unchanged.
const Attribute* Node::Find(const std::string& name) const {
  for (const Attribute& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

std::optional<Graph> ReadGraph(std::string_view bytes, std::string& error) {
  Fields fields(bytes);
  Field field;
  std::optional<Graph> graph;
  while (fields.Next(field)) {
    if (field.number != kModelGraph) continue;
    // Protocol-buffer parsers usually merge a message field that occurs twice; here a second graph
    // is refused.
    if (field.wire != kBytes || graph) {
      error = "the model's graph is malformed";
      return std::nullopt;
    }
    graph.emplace();
    if (!ReadGraphMessage(field.bytes, *graph, error)) return std::nullopt;
  }
  // Checked before the test for an empty graph, so that a truncated file is reported as cut off
  // and not as holding no graph.
  if (fields.Failed()) {
    error = "the model is cut off or malformed";
    return std::nullopt;
  }
  if (!graph || graph->nodes.empty()) {
    error = "the model holds no graph";
    return std::nullopt;
  }
  return graph;
}

}  // namespace pose::onnx
