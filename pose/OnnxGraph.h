#pragma once
// The parts of an ONNX model that the pose networks' own runner needs, read from the file's
// bytes: the nodes in order with their attributes, the constant tensors, and the graph's inputs
// and outputs. The bytes are untrusted: every length is checked against what is left, and a file
// this reader cannot take is refused whole with a message.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pose::onnx {

struct Attribute {
  std::string name;
  std::int64_t i = 0;
  float f = 0.0f;
  std::string s;
  std::vector<std::int64_t> ints;
  std::vector<float> floats;
};

struct Node {
  std::string opType;
  std::vector<std::string> inputs, outputs;
  std::vector<Attribute> attributes;

  // The attribute of that name; nullptr when the node has none.
  const Attribute* Find(const std::string& name) const;
};

// A constant: FLOAT tensors fill floats, INT64 tensors ints.
struct Tensor {
  std::vector<std::int64_t> dims;
  std::vector<float> floats;
  std::vector<std::int64_t> ints;
};

struct Graph {
  std::vector<Node> nodes;
  std::map<std::string, Tensor> constants;
  std::vector<std::string> inputs;  // those that are not constants
  std::vector<std::string> outputs;
};

// The largest constant read, in elements.
constexpr std::int64_t kMaxTensorElements = std::int64_t{1} << 26;

// Reads a model's graph; nothing and a message naming what is wrong when the bytes are not an
// ONNX model of FLOAT and INT64 constants.
std::optional<Graph> ReadGraph(std::string_view bytes, std::string& error);

}  // namespace pose::onnx
