/*
 * Runs an ONNX graph on the CPU through XNNPACK. Builder walks the nodes in order and defines
 * XNNPACK operations for those that compute, while transposes and concatenations stay records of
 * where data lies. Tensors transposed to NHWC become leaves, buffers that XNNPACK fills, and each
 * graph output becomes a list of copies out of them. MakeRuntime binds the buffers for a thread
 * count; Run invokes the runtime and carries out the copies. The caller fills Input before each
 * Run, and the matrices Run returns are written over by the next one.
 */
#include "pose/XnnpackNetwork.h"

#include <xnnpack.h>
#include <pthreadpool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

#include <opencv2/core/utility.hpp>

namespace pose {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// XNNPACK's external values: the input, then the outputs the graph's outputs are read from.
constexpr std::uint32_t kInputId = 0;
// The input takes id 0, which leaves ids 1 to 15 for the leaves; Transpose refuses a sixteenth
// leaf.
constexpr std::uint32_t kMaxExternalValues = 16;
// The largest side, channel count and kernel the builder takes.
constexpr std::int64_t kMaxSide = 4096;
constexpr std::int64_t kMaxChannels = 8192;
constexpr std::int64_t kMaxKernel = 16;
// The most elements one value and all values together may hold (the heavy landmark network's
// largest holds 1.6 million, all of them 46 million): a file that claims more is refused before
// XNNPACK sets aside memory for it.
constexpr std::int64_t kMaxValueElements = std::int64_t{1} << 24;
constexpr std::int64_t kMaxGraphElements = std::int64_t{1} << 27;
// The most elements an output (and what it is read from) may hold; the detector's has 29,302.
constexpr std::int64_t kMaxOutputElements = std::int64_t{1} << 20;
// Bounds the recursion in Elements, which builds a fresh list of elements for each nested part.
constexpr int kMaxConcatDepth = 8;

struct SubgraphDeleter {
  void operator()(xnn_subgraph_t subgraph) const { xnn_delete_subgraph(subgraph); }
};
struct RuntimeDeleter {
  void operator()(xnn_runtime_t runtime) const { xnn_delete_runtime(runtime); }
};
struct PoolDeleter {
  void operator()(pthreadpool_t pool) const { pthreadpool_destroy(pool); }
};
using Subgraph = std::unique_ptr<xnn_subgraph, SubgraphDeleter>;
using Runtime = std::unique_ptr<xnn_runtime, RuntimeDeleter>;
using Pool = std::unique_ptr<pthreadpool, PoolDeleter>;

// Both ends belong to the range.
bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// The element count of dims, or -1 when a size is below 1 or the count passes one value's most.
std::int64_t Product(const std::vector<std::int64_t>& dims) {
  // Dividing the limit before multiplying keeps count from overflowing. 4096 x 4096 lands exactly
  // on the limit of 2^24 and is accepted; one more dimension of 2 gives -1. Empty dims, a scalar,
  // count as 1.
  std::int64_t count = 1;
  for (const std::int64_t d : dims) {
    if (d < 1 || count > kMaxValueElements / d) return -1;
    count *= d;
  }
  return count;
}

// A value of the ONNX graph as the builder holds it.
struct Value {
  // Depth to space arrives as a reshape, a transpose and a reshape. kSplit and kMoved mark the
  // first two steps; they have no XNNPACK tensor and remember the spatial value they came from
  // until Reshape sees the last step.
  enum Kind {
    kSpatial,  // a 4-D tensor in XNNPACK: shape is ONNX's N C H W, the data N H W C
    kSplit,    // a spatial tensor reshaped to 1 x b x b x C x H x W: the first step of depth to space
    kMoved,    // that, transposed to 1 x C x H x b x W x b: the second
    kHost,     // a tensor read from XNNPACK's outputs after a run: row-major, shape as ONNX's
  };
  Kind kind = kSpatial;
  std::vector<std::int64_t> shape;
  std::uint32_t id = 0;  // kSpatial
  std::string source;    // kSplit, kMoved: the spatial value
  std::int64_t block = 0;
  // Elements tells the two forms of a host value apart by this: from 0 up it indexes
  // Parts::leaves, and -1 means that parts and axis describe the value.
  int leaf = -1;                   // kHost read straight from one output leaf
  std::vector<std::string> parts;  // kHost concatenated from these, along axis
  int axis = 0;
  int depth = 0;  // of nested concatenations
};

// An XNNPACK output that host tensors are read from: a spatial value copied out whole.
struct Leaf {
  std::uint32_t spatialId = 0;
  std::vector<std::size_t> dims;  // N H W C
  std::vector<float> data;
};

// One copy from a leaf into a graph output.
struct CopyRun {
  int leaf;
  // All three are counted in floats, not bytes: from is an offset in the leaf's data, to one in
  // the graph output.
  std::size_t from, to, count;
};

// An element of a host tensor: which leaf, where in it.
struct Element {
  int leaf;
  std::size_t offset;
};

}  // namespace

// Members are destroyed in reverse order, so the runtime goes before the pool, and the subgraph
// before the weights it points into. Keep that order when adding members.
struct XnnpackNetwork::Parts {
  // A deque leaves its elements in place as more are added, so the addresses XNNPACK was given
  // stay good.
  std::deque<std::vector<float>> weights;  // static data the subgraph points into
  Subgraph subgraph;
  std::vector<float> input;
  std::vector<Leaf> leaves;
  std::vector<std::vector<CopyRun>> copies;  // one list an output
  std::vector<cv::Mat> outputs;
  Pool pool;
  Runtime runtime;
  int threads = 0;  // the runtime's; 0: none yet
};

namespace {

// Builds the subgraph node by node; the first failure stops it with a message.
class Builder {
 public:
  Builder(const onnx::Graph& graph, XnnpackNetwork::Parts& parts)
      : graph_(graph), parts_(parts) {}

  bool Build(int height, int width, const std::vector<std::string>& outputs, std::string& error);

 private:
  // Returns false so that a caller can record the message and stop in one statement. The node is
  // named by its first output.
  bool Fail(const onnx::Node& node, const std::string& why) {
    error_ = node.opType + " (" + (node.outputs.empty() ? "?" : node.outputs[0]) + "): " + why;
    return false;
  }

  // The map keeps its entries in place, so the pointer outlives later insertions. A node that
  // writes the same name again changes what it points at, so the operations copy the value or
  // finish reading it before they name their output.
  const Value* Find(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
  }

  // A missing input, an unknown name and a value of another kind all give nullptr, which callers
  // answer with one failure message.
  const Value* Spatial(const onnx::Node& node, std::size_t input) {
    if (node.inputs.size() <= input) return nullptr;
    const Value* value = Find(node.inputs[input]);
    return value && value->kind == Value::kSpatial ? value : nullptr;
  }

  const onnx::Tensor* Constant(const onnx::Node& node, std::size_t input) const {
    if (node.inputs.size() <= input) return nullptr;
    const auto found = graph_.constants.find(node.inputs[input]);
    return found == graph_.constants.end() ? nullptr : &found->second;
  }

  std::vector<std::int64_t> Ints(const onnx::Node& node, const std::string& name,
                                 std::vector<std::int64_t> fallback) const {
    // The fallback stands in for an absent attribute only. One that is present comes back whatever
    // its length, so callers check the size before indexing.
    const onnx::Attribute* attribute = node.Find(name);
    return attribute ? attribute->ints : fallback;
  }

  // A new internal spatial value of ONNX shape n c h w, named as the node's output.
  bool AddSpatial(const onnx::Node& node, std::int64_t n, std::int64_t c, std::int64_t h,
                  std::int64_t w, std::uint32_t& id) {
    if (node.outputs.size() != 1) return Fail(node, "not one output");
    // The order matters: each side is bounded before the product is formed. At the limits h * w *
    // c is 2^12 * 2^12 * 2^13 = 2^37, which fits 64 bits, and only then is it held against the
    // element limits.
    if (n != 1 || !InRange(c, 1, kMaxChannels) || !InRange(h, 1, kMaxSide) ||
        !InRange(w, 1, kMaxSide) || h * w * c > kMaxValueElements ||
        elements_ + h * w * c > kMaxGraphElements) {
      return Fail(node, "output shape out of range");
    }
    elements_ += h * w * c;
    // XNNPACK gets N H W C while the Value below keeps ONNX's order: an ONNX shape of 1 x 24 x 56
    // x 56 is defined here as 1 x 56 x 56 x 24.
    const size_t dims[4] = {1, static_cast<size_t>(h), static_cast<size_t>(w),
                            static_cast<size_t>(c)};
    if (xnn_define_tensor_value(parts_.subgraph.get(), xnn_datatype_fp32, 4, dims, nullptr,
                                XNN_INVALID_VALUE_ID, 0, &id) != xnn_status_success) {
      return Fail(node, "XNNPACK refused the value");
    }
    Value value;
    value.shape = {n, c, h, w};
    value.id = id;
    values_[node.outputs[0]] = value;
    // Starts with no reader. Build refuses the graph if the count is still zero at the end.
    uses_[id] = 0;
    return true;
  }

  // Notes that an operation reads the value; XNNPACK leaves a value that nothing reads without
  // memory, and stops the process when it finds one.
  std::uint32_t Use(std::uint32_t id) {
    ++uses_[id];
    return id;
  }

  std::uint32_t Static(std::vector<float> data, std::vector<size_t> dims) {
    // XNNPACK keeps the pointer to static data rather than a copy, so the vector is stored in
    // Parts first and its address taken from there.
    parts_.weights.push_back(std::move(data));
    std::uint32_t id = XNN_INVALID_VALUE_ID;
    if (xnn_define_tensor_value(parts_.subgraph.get(), xnn_datatype_fp32, dims.size(),
                                dims.data(), parts_.weights.back().data(), XNN_INVALID_VALUE_ID,
                                0, &id) != xnn_status_success) {
      return XNN_INVALID_VALUE_ID;
    }
    return id;
  }

  bool Convolution(const onnx::Node& node);
  bool Clamp(const onnx::Node& node, float low, float high);
  bool Add(const onnx::Node& node);
  bool MaxPool(const onnx::Node& node);
  bool Resize(const onnx::Node& node);
  bool Pad(const onnx::Node& node);
  bool Sigmoid(const onnx::Node& node);
  bool Reshape(const onnx::Node& node);
  bool Transpose(const onnx::Node& node);
  bool Concat(const onnx::Node& node);
  bool Identity(const onnx::Node& node);
  bool Node(const onnx::Node& node);
  bool Elements(const Value& value, std::vector<Element>& out) const;
  bool Output(const std::string& name);

  const onnx::Graph& graph_;
  XnnpackNetwork::Parts& parts_;
  std::map<std::string, Value> values_;
  std::int64_t elements_ = 0;
  std::map<std::uint32_t, int> uses_;  // of each spatial value
  std::string error_;
};

bool Builder::Convolution(const onnx::Node& node) {
  const Value* x = Spatial(node, 0);
  const onnx::Tensor* weights = Constant(node, 1);
  const onnx::Tensor* bias = node.inputs.size() > 2 ? Constant(node, 2) : nullptr;
  if (!x || !weights || weights->dims.size() != 4 || weights->floats.empty()) {
    return Fail(node, "not a convolution of a 4-D tensor by constant weights");
  }
  // A bias that is named but not constant is refused here, not treated as absent.
  if (node.inputs.size() > 2 && (!bias || bias->floats.size() != static_cast<std::size_t>(weights->dims[0]))) {
    return Fail(node, "its bias is not a constant of one value an output channel");
  }
  const std::int64_t outChannels = weights->dims[0], groupInputs = weights->dims[1];
  const std::int64_t kh = weights->dims[2], kw = weights->dims[3];
  const std::int64_t channels = x->shape[1], height = x->shape[2], width = x->shape[3];
  const std::int64_t group = node.Find("group") ? node.Find("group")->i : 1;
  const std::vector<std::int64_t> strides = Ints(node, "strides", {1, 1});
  const std::vector<std::int64_t> pads = Ints(node, "pads", {0, 0, 0, 0});
  const std::vector<std::int64_t> dilations = Ints(node, "dilations", {1, 1});
  const std::vector<std::int64_t> kernel = Ints(node, "kernel_shape", {kh, kw});
  if (strides.size() != 2 || pads.size() != 4 || dilations != std::vector<std::int64_t>{1, 1} ||
      kernel != std::vector<std::int64_t>{kh, kw} || (node.Find("auto_pad") && node.Find("auto_pad")->s != "NOTSET")) {
    return Fail(node, "strides, padding, dilation or kernel not as the converter writes them");
  }
  if (!InRange(kh, 1, kMaxKernel) || !InRange(kw, 1, kMaxKernel) || !InRange(strides[0], 1, kMaxKernel) ||
      !InRange(strides[1], 1, kMaxKernel) || !InRange(outChannels, 1, kMaxChannels) ||
      std::any_of(pads.begin(), pads.end(), [&](std::int64_t p) { return !InRange(p, 0, kMaxKernel); })) {
    return Fail(node, "kernel, stride, padding or channels out of range");
  }
  const std::int64_t top = pads[0], left = pads[1], bottom = pads[2], right = pads[3];
  // This has to come before the division, which rounds toward zero: height 2 with kernel 3 and
  // stride 2 would give (2 - 3) / 2 + 1 = 1, a plausible but wrong size.
  if (height + top + bottom < kh || width + left + right < kw) return Fail(node, "kernel larger than its input");
  // Height 224 with padding 0 above and 1 below, kernel 3 and stride 2 gives (224 + 1 - 3) / 2 + 1
  // = 112.
  const std::int64_t outHeight = (height + top + bottom - kh) / strides[0] + 1;
  const std::int64_t outWidth = (width + left + right - kw) / strides[1] + 1;
  // Depthwise means that each output channel reads a single input channel; outChannels / channels
  // is the multiplier passed on below. Because group must exceed 1, a one-channel input takes the
  // ordinary path.
  const bool depthwise = group == channels && groupInputs == 1 && group > 1 && outChannels % channels == 0;
  if (!depthwise && (group != 1 || groupInputs != channels)) {
    return Fail(node, "grouped convolution other than depthwise");
  }
  const auto o = static_cast<std::size_t>(outChannels), i = static_cast<std::size_t>(groupInputs);
  const auto h = static_cast<std::size_t>(kh), w = static_cast<std::size_t>(kw);
  // ONNX's O x I x kh x kw to XNNPACK's O x kh x kw x I, or 1 x kh x kw x O when depthwise.
  std::vector<float> filter(weights->floats.size());
  // With 8 outputs, 4 inputs and a 3 x 3 kernel, the weight oc 1, ic 2, y 0, x0 1 moves from ((1 *
  // 4 + 2) * 3 + 0) * 3 + 1 = 55 to ((1 * 3 + 0) * 3 + 1) * 4 + 2 = 42. Depthwise with 8 outputs,
  // the weight oc 5, y 1, x0 2 moves from 50 to (1 * 3 + 2) * 8 + 5 = 45.
  for (std::size_t oc = 0; oc < o; ++oc) {
    for (std::size_t ic = 0; ic < i; ++ic) {
      for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x0 = 0; x0 < w; ++x0) {
          const float value = weights->floats[((oc * i + ic) * h + y) * w + x0];
          const std::size_t at = depthwise ? (y * w + x0) * o + oc : ((oc * h + y) * w + x0) * i + ic;
          filter[at] = value;
        }
      }
    }
  }
  const std::uint32_t filterId =
      Static(std::move(filter), depthwise ? std::vector<size_t>{1, h, w, o} : std::vector<size_t>{o, h, w, i});
  // A convolution without a bias gets zeros, so both kinds below can be defined with the same set
  // of inputs.
  const std::uint32_t biasId =
      Static(bias ? bias->floats : std::vector<float>(o, 0.0f), std::vector<size_t>{o});
  if (filterId == XNN_INVALID_VALUE_ID || biasId == XNN_INVALID_VALUE_ID) return Fail(node, "XNNPACK refused its weights");
  const std::uint32_t input = Use(x->id);
  std::uint32_t output = 0;
  if (!AddSpatial(node, 1, outChannels, outHeight, outWidth, output)) return false;
  const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
  // XNNPACK takes padding as top, right, bottom, left, whereas ONNX lists top, left, bottom,
  // right. The infinite bounds leave the result unclamped; a Clip or Relu that follows is a node
  // of its own.
  const xnn_status status =
      depthwise ? xnn_define_depthwise_convolution_2d(
                      parts_.subgraph.get(), u(top), u(right), u(bottom), u(left), u(kh), u(kw), u(strides[0]),
                      u(strides[1]), 1, 1, u(outChannels / channels), static_cast<size_t>(channels), -kInfinity,
                      kInfinity, input, filterId, biasId, output, 0)
                : xnn_define_convolution_2d(parts_.subgraph.get(), u(top), u(right), u(bottom), u(left), u(kh),
                                            u(kw), u(strides[0]), u(strides[1]), 1, 1, 1, i, o, -kInfinity, kInfinity,
                                            input, filterId, biasId, output, 0);
  return status == xnn_status_success || Fail(node, "XNNPACK refused it");
}

bool Builder::Clamp(const onnx::Node& node, float low, float high) {
  const Value* x = Spatial(node, 0);
  // Written as a negation so that a NaN bound is refused along with a reversed range.
  if (!x || node.inputs.size() != 1 || !(low <= high)) return Fail(node, "not a clamp of a 4-D tensor");
  const Value in = *x;
  std::uint32_t output = 0;
  if (!AddSpatial(node, in.shape[0], in.shape[1], in.shape[2], in.shape[3], output)) return false;
  return xnn_define_clamp(parts_.subgraph.get(), low, high, Use(in.id), output, 0) == xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::Add(const onnx::Node& node) {
  const Value* a = Spatial(node, 0);
  const Value* b = Spatial(node, 1);
  // Equal shapes are required, so ONNX's broadcasting is not taken. Adding a value to itself
  // passes and counts as two reads.
  if (!a || !b || node.inputs.size() != 2 || a->shape != b->shape) {
    return Fail(node, "not an addition of two 4-D tensors of one shape");
  }
  const Value in = *a;
  const std::uint32_t other = Use(b->id);
  std::uint32_t output = 0;
  if (!AddSpatial(node, in.shape[0], in.shape[1], in.shape[2], in.shape[3], output)) return false;
  return xnn_define_add2(parts_.subgraph.get(), -kInfinity, kInfinity, Use(in.id), other, output, 0) ==
             xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::MaxPool(const onnx::Node& node) {
  const Value* x = Spatial(node, 0);
  // The empty fallback makes a missing kernel_shape fail the size check, since pooling has no
  // weights to take the kernel from.
  const std::vector<std::int64_t> kernel = Ints(node, "kernel_shape", {});
  const std::vector<std::int64_t> strides = Ints(node, "strides", {1, 1});
  const std::vector<std::int64_t> pads = Ints(node, "pads", {0, 0, 0, 0});
  if (!x || kernel.size() != 2 || strides.size() != 2 || pads.size() != 4 ||
      (node.Find("ceil_mode") && node.Find("ceil_mode")->i != 0) ||
      (node.Find("auto_pad") && node.Find("auto_pad")->s != "NOTSET") || node.Find("dilations")) {
    return Fail(node, "not a plain max pooling of a 4-D tensor");
  }
  for (const std::int64_t v : {kernel[0], kernel[1], strides[0], strides[1]}) {
    if (!InRange(v, 1, kMaxKernel)) return Fail(node, "kernel or stride out of range");
  }
  for (const std::int64_t p : pads) {
    if (!InRange(p, 0, kMaxKernel)) return Fail(node, "padding out of range");
  }
  const Value in = *x;
  if (in.shape[2] + pads[0] + pads[2] < kernel[0] || in.shape[3] + pads[1] + pads[3] < kernel[1]) {
    return Fail(node, "kernel larger than its input");
  }
  // Integer division rounds down, which matches ONNX because ceil_mode was refused above. Height
  // 112 with kernel 2, stride 2 and no padding gives 56.
  const std::int64_t outHeight = (in.shape[2] + pads[0] + pads[2] - kernel[0]) / strides[0] + 1;
  const std::int64_t outWidth = (in.shape[3] + pads[1] + pads[3] - kernel[1]) / strides[1] + 1;
  std::uint32_t output = 0;
  if (!AddSpatial(node, 1, in.shape[1], outHeight, outWidth, output)) return false;
  const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
  // The pads go in as 0, 3, 2, 1 to turn ONNX's top, left, bottom, right into XNNPACK's top,
  // right, bottom, left.
  return xnn_define_max_pooling_2d(parts_.subgraph.get(), u(pads[0]), u(pads[3]), u(pads[2]), u(pads[1]),
                                   u(kernel[0]), u(kernel[1]), u(strides[0]), u(strides[1]), 1, 1, -kInfinity,
                                   kInfinity, Use(in.id), output, 0) == xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::Resize(const onnx::Node& node) {
  const Value* x = Spatial(node, 0);
  const onnx::Tensor* scales = Constant(node, 1);
  const onnx::Attribute* mode = node.Find("mode");
  const onnx::Attribute* transform = node.Find("coordinate_transformation_mode");
  // The scales stand in N C H W order, so the first two must be 1 for batch and channels to stay
  // as they are.
  if (!x || node.inputs.size() != 2 || !scales || scales->floats.size() != 4 || !mode || mode->s != "linear" ||
      !transform || transform->s != "half_pixel" || scales->floats[0] != 1.0f || scales->floats[1] != 1.0f) {
    return Fail(node, "not a half-pixel bilinear resize of height and width by constant scales");
  }
  const Value in = *x;
  // Rounded down as ONNX defines it: 15 rows at scale 0.5 become 7.
  const double height = std::floor(static_cast<double>(in.shape[2]) * scales->floats[2]);
  const double width = std::floor(static_cast<double>(in.shape[3]) * scales->floats[3]);
  // The range is tested on the doubles, before the casts below, and the negated form also turns
  // away NaN.
  if (!(height >= 1.0 && height <= kMaxSide && width >= 1.0 && width <= kMaxSide)) {
    return Fail(node, "output size out of range");
  }
  std::uint32_t output = 0;
  if (!AddSpatial(node, 1, in.shape[1], static_cast<std::int64_t>(height), static_cast<std::int64_t>(width),
                  output)) {
    return false;
  }
  // Without flags XNNPACK samples at pixel centres, as half_pixel does.
  return xnn_define_static_resize_bilinear_2d(parts_.subgraph.get(), static_cast<size_t>(height),
                                              static_cast<size_t>(width), Use(in.id), output, 0) ==
             xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::Pad(const onnx::Node& node) {
  const Value* x = Spatial(node, 0);
  const std::vector<std::int64_t> pads = Ints(node, "pads", {});
  const onnx::Attribute* mode = node.Find("mode");
  // The eight pads are four begins and then four ends, each in N C H W order; entries 0 and 4
  // would pad the batch, which has to stay 1.
  if (!x || node.inputs.size() != 1 || pads.size() != 8 || (mode && mode->s != "constant") ||
      pads[0] != 0 || pads[4] != 0) {
    return Fail(node, "not a constant padding of a 4-D tensor's channels, height and width");
  }
  for (const std::int64_t p : pads) {
    if (!InRange(p, 0, kMaxChannels)) return Fail(node, "padding out of range");
  }
  const Value in = *x;
  const float fill = node.Find("value") ? node.Find("value")->f : 0.0f;
  std::uint32_t output = 0;
  // Pads of 0 0 0 0 0 16 0 0 on 1 x 32 x 28 x 28 add 16 channels at the end, giving 1 x 48 x 28 x
  // 28; after then holds 0 0 0 16.
  if (!AddSpatial(node, 1, in.shape[1] + pads[1] + pads[5], in.shape[2] + pads[2] + pads[6],
                  in.shape[3] + pads[3] + pads[7], output)) {
    return false;
  }
  // ONNX's N C H W begins and ends to XNNPACK's N H W C.
  const size_t before[4] = {0, static_cast<size_t>(pads[2]), static_cast<size_t>(pads[3]),
                            static_cast<size_t>(pads[1])};
  const size_t after[4] = {0, static_cast<size_t>(pads[6]), static_cast<size_t>(pads[7]),
                           static_cast<size_t>(pads[5])};
  return xnn_define_static_constant_pad(parts_.subgraph.get(), before, after, fill, Use(in.id), output, 0) ==
             xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::Sigmoid(const onnx::Node& node) {
  const Value* x = Spatial(node, 0);
  if (!x || node.inputs.size() != 1) return Fail(node, "not a sigmoid of a 4-D tensor");
  const Value in = *x;
  std::uint32_t output = 0;
  if (!AddSpatial(node, in.shape[0], in.shape[1], in.shape[2], in.shape[3], output)) return false;
  return xnn_define_sigmoid(parts_.subgraph.get(), Use(in.id), output, 0) == xnn_status_success ||
         Fail(node, "XNNPACK refused it");
}

bool Builder::Reshape(const onnx::Node& node) {
  const Value* x = node.inputs.empty() ? nullptr : Find(node.inputs[0]);
  const onnx::Tensor* shapeTensor = Constant(node, 1);
  if (!x || node.inputs.size() != 2 || !shapeTensor || node.outputs.size() != 1) {
    return Fail(node, "not a reshape to a constant shape");
  }
  const std::vector<std::int64_t>& shape = shapeTensor->ints;
  // Product gives -1 for sizes below 1, so ONNX's placeholders 0 and -1 are refused here and the
  // shape must be spelled out.
  if (shape.empty() || shape.size() > 6 || Product(shape) < 0 || Product(shape) != Product(x->shape)) {
    return Fail(node, "its shape is not one of positive sizes holding the same elements");
  }
  const Value in = *x;
  Value out;
  out.shape = shape;
  if (in.kind == Value::kHost) {
    out = in;
    out.shape = shape;
  } else if (in.kind == Value::kSpatial && shape.size() == 6 && shape[1] == shape[2] &&
             shape[3] * shape[1] * shape[2] == in.shape[1] && shape[4] == in.shape[2] && shape[5] == in.shape[3]) {
    // For block 2, 1 x 16 x 28 x 28 arrives as 1 x 2 x 2 x 4 x 28 x 28. Nothing is defined in
    // XNNPACK yet; the value just records its source and block.
    out.kind = Value::kSplit;
    out.source = node.inputs[0];
    out.block = shape[1];
  } else if (in.kind == Value::kMoved && shape.size() == 4) {
    const Value& source = values_.at(in.source);
    // Shape entries 2 and 4 of the moved value are H and W, each followed by a block: 1 x 4 x 28 x
    // 2 x 28 x 2 must become 1 x 4 x 56 x 56.
    if (shape[1] != in.shape[1] || shape[2] != in.shape[2] * in.block || shape[3] != in.shape[4] * in.block) {
      return Fail(node, "not the last step of depth to space");
    }
    // The operation reads the spatial value from before the first reshape, because the two steps
    // between have no tensor. Input channel (r * block + s) * C + c becomes channel c at row
    // offset r and column offset s; with block 2 and C 4, channel 6 lands in channel 2, one column
    // along.
    const std::uint32_t sourceId = Use(source.id);
    const auto block = static_cast<std::uint32_t>(in.block);
    std::uint32_t output = 0;
    if (!AddSpatial(node, 1, shape[1], shape[2], shape[3], output)) return false;
    return xnn_define_depth_to_space(parts_.subgraph.get(), sourceId, output, block, 0) == xnn_status_success ||
           Fail(node, "XNNPACK refused depth to space");
  } else {
    return Fail(node, "a reshape of this kind is not taken");
  }
  values_[node.outputs[0]] = out;
  return true;
}

bool Builder::Transpose(const onnx::Node& node) {
  const Value* x = node.inputs.empty() ? nullptr : Find(node.inputs[0]);
  const std::vector<std::int64_t> perm = Ints(node, "perm", {});
  if (!x || node.inputs.size() != 1 || node.outputs.size() != 1) return Fail(node, "not a transpose");
  const Value in = *x;
  Value out;
  if (in.kind == Value::kSpatial && perm == std::vector<std::int64_t>{0, 2, 3, 1}) {
    // To NHWC: the order XNNPACK holds the data in already, read out after the run.
    if (parts_.leaves.size() + 1 >= kMaxExternalValues) return Fail(node, "too many outputs");
    // Checked before the leaf is made, since Build sets aside a buffer of this size for it.
    if (Product(in.shape) > kMaxOutputElements) return Fail(node, "an output of too many elements");
    Leaf leaf;
    leaf.spatialId = in.id;
    leaf.dims = {1, static_cast<std::size_t>(in.shape[2]), static_cast<std::size_t>(in.shape[3]),
                 static_cast<std::size_t>(in.shape[1])};
    parts_.leaves.push_back(std::move(leaf));
    out.kind = Value::kHost;
    out.shape = {in.shape[0], in.shape[2], in.shape[3], in.shape[1]};
    // An index rather than a pointer, because the vector of leaves may move as it grows.
    out.leaf = static_cast<int>(parts_.leaves.size() - 1);
  } else if (in.kind == Value::kSplit && perm == std::vector<std::int64_t>{0, 3, 4, 1, 5, 2}) {
    out = in;
    out.kind = Value::kMoved;
    // Entry k is the input's entry perm[k], so 1 x 2 x 2 x 4 x 28 x 28 becomes 1 x 4 x 28 x 2 x 28
    // x 2.
    out.shape = {in.shape[0], in.shape[3], in.shape[4], in.shape[1], in.shape[5], in.shape[2]};
  } else {
    return Fail(node, "a transpose of this kind is not taken");
  }
  values_[node.outputs[0]] = out;
  return true;
}

bool Builder::Concat(const onnx::Node& node) {
  // Nothing is defined in XNNPACK for a concatenation. It names its parts, and Elements later
  // works out where their data lies.
  if (node.inputs.empty() || node.outputs.size() != 1 || !node.Find("axis")) return Fail(node, "not a concatenation");
  Value out;
  out.kind = Value::kHost;
  for (const std::string& name : node.inputs) {
    const Value* part = Find(name);
    if (!part || part->kind != Value::kHost) return Fail(node, "concatenates something other than outputs");
    if (out.parts.empty()) {
      out.shape = part->shape;
      const std::int64_t rank = static_cast<std::int64_t>(part->shape.size());
      const std::int64_t axis = node.Find("axis")->i;
      // A negative axis counts from the end: -1 at rank 3 becomes 2.
      if (!InRange(axis, -rank, rank - 1)) return Fail(node, "axis out of range");
      out.axis = static_cast<int>(axis < 0 ? axis + rank : axis);
      // Starts at zero and grows by each part's size along the axis, the first part's included.
      out.shape[static_cast<std::size_t>(out.axis)] = 0;
    } else {
      std::vector<std::int64_t> a = part->shape, b = out.shape;
      if (a.size() != b.size()) return Fail(node, "parts of different ranks");
      // The size along the axis may differ between parts, so it is blanked in both copies before
      // the other sizes are compared.
      a[static_cast<std::size_t>(out.axis)] = b[static_cast<std::size_t>(out.axis)] = 0;
      if (a != b) return Fail(node, "parts of different shapes");
    }
    out.shape[static_cast<std::size_t>(out.axis)] += part->shape[static_cast<std::size_t>(out.axis)];
    // Checked after each part, so the sum is stopped early; Product's -1 for too large a count
    // falls outside the range as well.
    if (!InRange(Product(out.shape), 1, kMaxOutputElements)) return Fail(node, "too many elements");
    out.depth = std::max(out.depth, part->depth + 1);
    if (out.depth > kMaxConcatDepth) return Fail(node, "concatenations nested too deep");
    out.parts.push_back(name);
  }
  values_[node.outputs[0]] = out;
  return true;
}

bool Builder::Identity(const onnx::Node& node) {
  const Value* x = node.inputs.size() == 1 ? Find(node.inputs[0]) : nullptr;
  if (!x || node.outputs.size() != 1) return Fail(node, "not an identity of one value");
  const Value in = *x;
  // The new name shares the id or leaf of the old one, so a read through either counts for the
  // same tensor.
  values_[node.outputs[0]] = in;
  return true;
}

bool Builder::Node(const onnx::Node& node) {
  const std::string& op = node.opType;
  if (op == "Conv") return Convolution(node);
  if (op == "Clip") {
    // The limits are read from attributes, and an absent one leaves that side open. A Clip that
    // takes its limits as further inputs is refused by Clamp, which wants exactly one input.
    const float low = node.Find("min") ? node.Find("min")->f : -kInfinity;
    const float high = node.Find("max") ? node.Find("max")->f : kInfinity;
    return Clamp(node, low, high);
  }
  if (op == "Relu") return Clamp(node, 0.0f, kInfinity);
  if (op == "Add") return Add(node);
  if (op == "MaxPool") return MaxPool(node);
  if (op == "Resize") return Resize(node);
  if (op == "Pad") return Pad(node);
  if (op == "Sigmoid") return Sigmoid(node);
  if (op == "Reshape") return Reshape(node);
  if (op == "Transpose") return Transpose(node);
  if (op == "Concat") return Concat(node);
  if (op == "Identity") return Identity(node);
  // An operation outside the list stops the build, so a graph is taken whole or not at all.
  return Fail(node, "operation not taken");
}

// The leaf and offset of each element of a host value, in row-major order.
bool Builder::Elements(const Value& value, std::vector<Element>& out) const {
  // The leaf's data is row-major like the tensor, so element i is simply float i, also after a
  // reshape of the leaf.
  if (value.leaf >= 0) {
    const std::size_t count = static_cast<std::size_t>(Product(value.shape));
    for (std::size_t i = 0; i < count; ++i) out.push_back({value.leaf, i});
    return true;
  }
  std::vector<std::vector<Element>> parts;
  for (const std::string& name : value.parts) {
    parts.emplace_back();
    if (!Elements(*Find(name), parts.back())) return false;
  }
  // The sizes before the axis say how often the parts alternate. Parts of 2 x 3 and 2 x 1 joined
  // along axis 1 give outer 2 and inner sizes 3 and 1: three elements of the first, one of the
  // second, then the same for the next row.
  std::int64_t outer = 1;
  for (int d = 0; d < value.axis; ++d) outer *= value.shape[static_cast<std::size_t>(d)];
  for (std::int64_t o = 0; o < outer; ++o) {
    for (const std::vector<Element>& part : parts) {
      const std::size_t inner = part.size() / static_cast<std::size_t>(outer);
      const auto first = part.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(o) * inner);
      out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(inner));
    }
  }
  return true;
}

bool Builder::Output(const std::string& name) {
  const Value* value = Find(name);
  // A spatial value lies in memory as N H W C while its shape is ONNX's N C H W, so an output has
  // to have gone through the transpose that makes it a host value.
  if (!value || value->kind != Value::kHost) {
    error_ = "output " + name + " is missing or not read out in NHWC";
    return false;
  }
  std::vector<Element> elements;
  if (!Elements(*value, elements)) return false;
  // Consecutive elements of one leaf become one copy.
  std::vector<CopyRun> copies;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    // Two leaves of 13 elements, one after the other, become two runs: leaf 0 from 0 to 0 and leaf
    // 1 from 0 to 13, each of 13. Interleaved parts need one run for each stretch.
    if (!copies.empty() && copies.back().leaf == e.leaf && copies.back().from + copies.back().count == e.offset) {
      ++copies.back().count;
    } else {
      copies.push_back({e.leaf, e.offset, i, 1});
    }
  }
  parts_.copies.push_back(std::move(copies));
  std::vector<int> sizes(value->shape.begin(), value->shape.end());
  // Allocated once, in the order the outputs were asked for; Run writes into the same matrices
  // each time.
  parts_.outputs.emplace_back(static_cast<int>(sizes.size()), sizes.data(), CV_32F);
  return true;
}

bool Builder::Build(int height, int width, const std::vector<std::string>& outputs, std::string& error) {
  if (graph_.inputs.size() != 1 || !InRange(height, 1, kMaxSide) || !InRange(width, 1, kMaxSide)) {
    error = "the network does not have one input";
    return false;
  }
  xnn_subgraph_t subgraph = nullptr;
  if (xnn_create_subgraph(kMaxExternalValues, 0, &subgraph) != xnn_status_success) {
    error = "XNNPACK cannot make a subgraph";
    return false;
  }
  parts_.subgraph.reset(subgraph);
  // The buffer is N H W C with three channels, so the caller lays the colours of a pixel side by
  // side.
  const size_t inputDims[4] = {1, static_cast<size_t>(height), static_cast<size_t>(width), 3};
  std::uint32_t inputId = 0;
  if (xnn_define_tensor_value(subgraph, xnn_datatype_fp32, 4, inputDims, nullptr, kInputId,
                              XNN_VALUE_FLAG_EXTERNAL_INPUT, &inputId) != xnn_status_success) {
    error = "XNNPACK refused the input";
    return false;
  }
  Value input;
  input.shape = {1, 3, height, width};
  input.id = inputId;
  // Entered under the graph's own input name so that the first nodes find it like the output of
  // any other node.
  values_[graph_.inputs[0]] = input;
  uses_[inputId] = 0;
  // XNNPACK may read a little past the end of an input.
  parts_.input.assign(static_cast<std::size_t>(height * width * 3) + XNN_EXTRA_BYTES / sizeof(float), 0.0f);

  // A node finds its inputs only if the nodes that make them came earlier, the order ONNX requires
  // of a graph.
  for (const onnx::Node& node : graph_.nodes) {
    if (!Node(node)) {
      error = error_;
      return false;
    }
  }
  for (const std::string& name : outputs) {
    if (!Output(name)) {
      error = error_;
      return false;
    }
  }
  // Each leaf is copied out of the graph into an external output by a clamp that lets every
  // value through (XNNPACK folds it into the operation before it).
  for (std::size_t i = 0; i < parts_.leaves.size(); ++i) {
    Leaf& leaf = parts_.leaves[i];
    // Leaf i gets external id i + 1, after the input's 0. MakeRuntime binds the buffers by the
    // same rule, so the two must change together.
    const auto externalId = static_cast<std::uint32_t>(i + 1);
    std::uint32_t id = 0;
    std::size_t count = 1;
    for (const std::size_t d : leaf.dims) count *= d;
    // Sized here for good: MakeRuntime hands XNNPACK the address, and a later resize could leave
    // it pointing at freed memory.
    leaf.data.assign(count, 0.0f);
    if (xnn_define_tensor_value(subgraph, xnn_datatype_fp32, 4, leaf.dims.data(), nullptr, externalId,
                                XNN_VALUE_FLAG_EXTERNAL_OUTPUT, &id) != xnn_status_success ||
        xnn_define_clamp(subgraph, -kInfinity, kInfinity, Use(leaf.spatialId), id, 0) != xnn_status_success) {
      error = "XNNPACK refused an output";
      return false;
    }
  }
  // This has to follow the loop over the leaves, whose clamps count as reads; earlier, a value
  // read by an output alone would be refused.
  for (const auto& [id, uses] : uses_) {
    if (uses == 0) {
      error = "a value of the graph feeds nothing";
      return false;
    }
  }
  return true;
}

// Makes the runtime for the thread count, with its inputs and outputs bound.
bool MakeRuntime(XnnpackNetwork::Parts& parts, int threads) {
  // The old runtime refers to the pool, so it is released first. With threads at 0 until the end,
  // a failure leaves no count that could pass for a working runtime.
  parts.runtime.reset();
  parts.pool.reset();
  parts.threads = 0;
  // For one thread the pool stays null, and XNNPACK then works on the calling thread.
  if (threads > 1) {
    parts.pool.reset(pthreadpool_create(static_cast<size_t>(threads)));
    if (!parts.pool) return false;
  }
  xnn_runtime_t runtime = nullptr;
  // The workers sleep between runs, leaving the CPUs to the rest of the program.
  if (xnn_create_runtime_v2(parts.subgraph.get(), parts.pool.get(), XNN_FLAG_YIELD_WORKERS, &runtime) !=
      xnn_status_success) {
    return false;
  }
  parts.runtime.reset(runtime);
  // The input and leaf buffers keep their addresses when a runtime is replaced, so the pointer
  // Input gave out stays good.
  std::vector<xnn_external_value> external = {{kInputId, parts.input.data()}};
  for (std::size_t i = 0; i < parts.leaves.size(); ++i) {
    external.push_back({static_cast<std::uint32_t>(i + 1), parts.leaves[i].data.data()});
  }
  if (xnn_setup_runtime(runtime, external.size(), external.data()) != xnn_status_success) {
    parts.runtime.reset();
    return false;
  }
  parts.threads = threads;
  return true;
}

}  // namespace

bool XnnpackNetwork::Available(std::string& why) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    why = "the CPU lacks AVX2 or FMA";
    return false;
  }
  // XNNPACK must be initialised before its other functions are called, which is why Create comes
  // through here first. Repeated calls are allowed, and the null argument selects the default
  // allocator.
  if (xnn_initialize(nullptr) != xnn_status_success) {
    why = "XNNPACK does not initialise on this CPU";
    return false;
  }
  return true;
}

std::unique_ptr<XnnpackNetwork> XnnpackNetwork::Create(const onnx::Graph& graph, int inputHeight, int inputWidth,
                                                       const std::vector<std::string>& outputs, std::string& error) {
  if (!Available(error)) return nullptr;
  auto parts = std::make_unique<Parts>();
  // The builder holds references to the graph and to Parts and is needed just for this call; what
  // the runtime depends on stays in Parts.
  Builder builder(graph, *parts);
  if (!builder.Build(inputHeight, inputWidth, outputs, error)) return nullptr;
  if (!MakeRuntime(*parts, std::max(1, cv::getNumThreads()))) {
    error = "XNNPACK cannot set the network up";
    return nullptr;
  }
  return std::unique_ptr<XnnpackNetwork>(new XnnpackNetwork(std::move(parts)));
}

XnnpackNetwork::XnnpackNetwork(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

XnnpackNetwork::~XnnpackNetwork() {
  // The runtime goes before the pool it runs on and the subgraph and weights it was made from.
  parts_->runtime.reset();
  parts_->pool.reset();
}

// Room for height x width x 3 floats in N H W C order, to be filled before Run.
float* XnnpackNetwork::Input() { return parts_->input.data(); }

const std::vector<cv::Mat>* XnnpackNetwork::Run() {
  Parts& p = *parts_;
  const int threads = std::max(1, cv::getNumThreads());
  // The thread count is fixed when a runtime is made, so a change through cv::setNumThreads, say
  // from 4 to 2, rebuilds it once on the next run. A runtime that failed to build is tried again
  // here.
  if ((threads != p.threads || !p.runtime) && !MakeRuntime(p, threads)) return nullptr;
  if (xnn_invoke_runtime(p.runtime.get()) != xnn_status_success) return nullptr;
  for (std::size_t o = 0; o < p.outputs.size(); ++o) {
    float* out = p.outputs[o].ptr<float>();
    // XNNPACK has filled the leaves by now; the runs that Output prepared put their elements in
    // the graph output's order.
    for (const CopyRun& copy : p.copies[o]) {
      std::memcpy(out + copy.to, p.leaves[static_cast<std::size_t>(copy.leaf)].data.data() + copy.from,
                  copy.count * sizeof(float));
    }
  }
  return &p.outputs;
}

}  // namespace pose
