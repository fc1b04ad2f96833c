#!/usr/bin/python3
"""Converts a TensorFlow.js graph model of the BlazePose networks (NHWC) into an ONNX model
(NCHW) that OpenCV 4.6's DNN module reads.

    tfjs_to_onnx.py MODEL.json OUT.onnx --input NAME --output TFJS_NAME=ONNX_NAME ...

Handles the operations these graphs use and nothing more; anything else stops the conversion
with the operation's name. Only the requested outputs are kept: the parts of the graph that feed
nothing else (segmentation, heat map) are left out. The ONNX input is NCHW, batch 1.
"""
import argparse
import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# Relu6 as Clip with min and max attributes: opset 10, the form OpenCV 4.6 reads.
OPSET = 10


class ConversionError(Exception):
    pass


def text_attr(node, name, default=None):
    attr = node.get("attr", {}).get(name)
    if attr is None or "s" not in attr:
        return default
    return base64.b64decode(attr["s"]).decode()


def list_attr(node, name):
    attr = node.get("attr", {}).get(name, {})
    values = attr.get("list", {})
    if "i" in values:
        return [int(v) for v in values["i"]]
    if "s" in values:
        return [base64.b64decode(v).decode() for v in values["s"]]
    return []


def int_attr(node, name, default=0):
    attr = node.get("attr", {}).get(name)
    return int(attr["i"]) if attr and "i" in attr else default


def bool_attr(node, name):
    attr = node.get("attr", {}).get(name)
    return bool(attr and attr.get("b"))


def read_weights(model_path, manifest):
    """Returns {name: numpy array} from the weight files the manifest names, dequantised."""
    folder = os.path.dirname(model_path)
    weights = {}
    for group in manifest:
        data = b""
        for path in group["paths"]:
            with open(os.path.join(folder, path), "rb") as file:
                data += file.read()
        offset = 0
        for entry in group["weights"]:
            shape = [int(d) for d in entry["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quantization = entry.get("quantization")
            if quantization:
                if quantization.get("dtype") != "float16":
                    raise ConversionError("unsupported quantisation %s" % quantization)
                dtype, stored = np.float32, np.float16
            else:
                dtype = {"float32": np.float32, "int32": np.int32}.get(entry["dtype"])
                if dtype is None:
                    raise ConversionError("unsupported weight type %s" % entry["dtype"])
                stored = dtype
            size = count * np.dtype(stored).itemsize
            if offset + size > len(data):
                raise ConversionError("weight file too short for %s (truncated?)" % entry["name"])
            values = np.frombuffer(data, dtype=stored, count=count, offset=offset)
            weights[entry["name"]] = values.astype(dtype).reshape(shape)
            offset += size
        if offset != len(data):
            raise ConversionError("weight file holds %d bytes, the graph uses %d" % (len(data), offset))
    return weights


def same_padding(size, kernel, stride):
    out = -(-size // stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


class Tensor:
    """A converted tensor: its ONNX name and its TensorFlow (NHWC) shape. 4-D tensors are held
    in NCHW in the ONNX graph."""

    def __init__(self, name, shape):
        self.name = name
        self.shape = list(shape)


class Converter:
    def __init__(self, graph, weights):
        self.graph_nodes = {node["name"]: node for node in graph["modelTopology"]["node"]}
        self.consts = {}
        for node in graph["modelTopology"]["node"]:
            if node["op"] == "Const":
                if node["name"] not in weights:
                    raise ConversionError("no weights for constant %s" % node["name"])
                self.consts[node["name"]] = weights[node["name"]]
        self.consumers = {}
        for node in graph["modelTopology"]["node"]:
            for name in node.get("input", []):
                source = self.source(name)
                self.consumers[source] = self.consumers.get(source, 0) + 1
        self.tensors = {}
        self.nodes = []
        self.initializers = []
        self.counter = 0

    def fresh(self, hint):
        self.counter += 1
        return "%s_%d" % (hint, self.counter)

    def initializer(self, array, hint):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def emit(self, op, inputs, hint, **attrs):
        output = self.fresh(hint)
        self.nodes.append(helper.make_node(op, inputs, [output], **attrs))
        return output

    @staticmethod
    def source(name):
        name = name.split(":")[0]
        return name[1:] if name.startswith("^") else name

    def const(self, name):
        name = self.source(name)
        if name in self.consts:
            return self.consts[name]
        raise ConversionError("%s is not a constant" % name)

    def tensor(self, name):
        """Converts the node that yields name, if not yet done, and returns its tensor."""
        name = self.source(name)
        if name in self.tensors:
            return self.tensors[name]
        node = self.graph_nodes.get(name)
        if node is None:
            raise ConversionError("unknown node %s" % name)
        handler = getattr(self, "op_" + node["op"].lstrip("_"), None)
        if handler is None:
            raise ConversionError("unsupported operation %s (%s)" % (node["op"], name))
        result = handler(node)
        if isinstance(result, np.ndarray):
            self.consts[name] = result
            return None
        self.tensors[name] = result
        return result

    def value(self, name):
        """A constant, folding the shape arithmetic (Shape, StridedSlice, Pack) of fixed shapes."""
        name = self.source(name)
        if name not in self.consts:
            node = self.graph_nodes[name]
            if node["op"] not in ("Shape", "StridedSlice", "Pack"):
                raise ConversionError("%s is not constant" % name)
            self.tensor(name)
        return self.const(name)

    # ---- shape arithmetic, folded to constants (the batch is 1) ----
    def op_Shape(self, node):
        return np.array(self.tensor(node["input"][0]).shape, dtype=np.int32)

    def op_StridedSlice(self, node):
        data, begin, end, strides = (self.value(i) for i in node["input"][:4])
        if int_attr(node, "ellipsis_mask") or int_attr(node, "new_axis_mask") or data.ndim != 1:
            raise ConversionError("unsupported StridedSlice %s" % node["name"])
        start = None if int_attr(node, "begin_mask") & 1 else int(begin[0])
        stop = None if int_attr(node, "end_mask") & 1 else int(end[0])
        if int_attr(node, "shrink_axis_mask") & 1:
            return np.array(data[int(begin[0])], dtype=data.dtype)
        return data[start:stop:int(strides[0])]

    def op_Pack(self, node):
        return np.stack([self.value(i) for i in node["input"]], axis=int_attr(node, "axis"))

    # ---- network operations ----
    def op_Placeholder(self, node):
        raise ConversionError("input %s is not the one named" % node["name"])

    def op_Identity(self, node):
        return self.tensor(node["input"][0])

    def spatial_padding(self, name):
        """The (top, bottom, left, right) zeros of a Pad that only this convolution reads, so
        that the convolution pads instead of a copy of the whole tensor; None otherwise."""
        node = self.graph_nodes.get(self.source(name))
        if node is None or node["op"] != "Pad" or self.consumers.get(node["name"]) != 1:
            return None
        paddings = self.const(node["input"][1]).astype(np.int64)
        if paddings.shape != (4, 2) or paddings[0].any() or paddings[3].any():
            return None
        return [int(v) for v in (paddings[1][0], paddings[1][1], paddings[2][0], paddings[2][1])]

    def convolution(self, node, depthwise):
        padded = None
        if text_attr(node, "padding") == "VALID":
            padded = self.spatial_padding(node["input"][0])
        if padded is not None:
            pad_node = self.graph_nodes[self.source(node["input"][0])]
            x = self.tensor(pad_node["input"][0])
            x = Tensor(x.name, [1, x.shape[1] + padded[0] + padded[1],
                                x.shape[2] + padded[2] + padded[3], x.shape[3]])
            source = self.tensors[self.source(pad_node["input"][0])].name
        else:
            x = self.tensor(node["input"][0])
            source = x.name
        kernel = self.const(node["input"][1])
        if text_attr(node, "data_format", "NHWC") != "NHWC":
            raise ConversionError("%s is not NHWC" % node["name"])
        if any(d != 1 for d in list_attr(node, "dilations") or [1]):
            raise ConversionError("dilated convolution %s" % node["name"])
        strides = list_attr(node, "strides")[1:3]
        kh, kw = kernel.shape[0], kernel.shape[1]
        _, height, width, channels = x.shape
        padding = text_attr(node, "padding")
        if padding == "SAME":
            top, bottom = same_padding(height, kh, strides[0])
            left, right = same_padding(width, kw, strides[1])
        elif padding == "VALID":
            top = bottom = left = right = 0
        else:
            raise ConversionError("padding %s in %s" % (padding, node["name"]))
        if padded is not None:
            top, bottom, left, right = padded
            height -= top + bottom
            width -= left + right
        if depthwise:
            # HWCM to (C*M)1HW, one group a channel.
            multiplier = kernel.shape[3]
            weights = kernel.transpose(2, 3, 0, 1).reshape(channels * multiplier, 1, kh, kw)
            group, out_channels = channels, channels * multiplier
        else:
            weights = kernel.transpose(3, 2, 0, 1)
            group, out_channels = 1, kernel.shape[3]
        inputs = [source, self.initializer(weights, "weights")]
        fused = list_attr(node, "fused_ops")
        if fused and fused[0] == "BiasAdd":
            inputs.append(self.initializer(self.const(node["input"][2]), "bias"))
            fused = fused[1:]
        elif fused:
            raise ConversionError("fused %s in %s" % (fused, node["name"]))
        output = self.emit("Conv", inputs, "conv", kernel_shape=[kh, kw], strides=strides,
                           pads=[top, left, bottom, right], group=group)
        for activation in fused:
            output = self.activation(activation, output, node["name"])
        out_h = (height + top + bottom - kh) // strides[0] + 1
        out_w = (width + left + right - kw) // strides[1] + 1
        return Tensor(output, [1, out_h, out_w, out_channels])

    def activation(self, kind, name, where):
        if kind == "Relu6":
            return self.emit("Clip", [name], "relu6", min=0.0, max=6.0)
        if kind == "Relu":
            return self.emit("Relu", [name], "relu")
        raise ConversionError("activation %s in %s" % (kind, where))

    def op_FusedConv2D(self, node):
        return self.convolution(node, depthwise=False)

    def op_Conv2D(self, node):
        return self.convolution(node, depthwise=False)

    def op_FusedDepthwiseConv2dNative(self, node):
        return self.convolution(node, depthwise=True)

    def op_DepthwiseConv2dNative(self, node):
        return self.convolution(node, depthwise=True)

    def unary(self, node, kind):
        x = self.tensor(node["input"][0])
        return Tensor(self.activation(kind, x.name, node["name"]) if kind != "Sigmoid"
                      else self.emit("Sigmoid", [x.name], "sigmoid"), x.shape)

    def op_Relu6(self, node):
        return self.unary(node, "Relu6")

    def op_Relu(self, node):
        return self.unary(node, "Relu")

    def op_Sigmoid(self, node):
        return self.unary(node, "Sigmoid")

    def op_AddV2(self, node):
        a, b = (self.tensor(i) for i in node["input"])
        if a.shape != b.shape:
            raise ConversionError("broadcasting add %s" % node["name"])
        return Tensor(self.emit("Add", [a.name, b.name], "add"), a.shape)

    def op_Pad(self, node):
        x = self.tensor(node["input"][0])
        paddings = self.const(node["input"][1]).astype(np.int64)
        if paddings.shape != (4, 2) or paddings[0].any():
            raise ConversionError("unsupported Pad %s" % node["name"])
        nchw = paddings[[0, 3, 1, 2]]
        output = self.emit("Pad", [x.name], "pad", pads=list(nchw[:, 0]) + list(nchw[:, 1]),
                           mode="constant", value=0.0)
        shape = [x.shape[i] + int(paddings[i].sum()) for i in range(4)]
        return Tensor(output, shape)

    def op_MaxPool(self, node):
        x = self.tensor(node["input"][0])
        kernel = list_attr(node, "ksize")[1:3]
        strides = list_attr(node, "strides")[1:3]
        if text_attr(node, "padding") != "VALID":
            raise ConversionError("MaxPool padding in %s" % node["name"])
        output = self.emit("MaxPool", [x.name], "maxpool", kernel_shape=kernel, strides=strides)
        shape = [1, (x.shape[1] - kernel[0]) // strides[0] + 1,
                 (x.shape[2] - kernel[1]) // strides[1] + 1, x.shape[3]]
        return Tensor(output, shape)

    def op_ResizeBilinear(self, node):
        x = self.tensor(node["input"][0])
        size = [int(v) for v in self.const(node["input"][1])]
        if bool_attr(node, "align_corners") or not bool_attr(node, "half_pixel_centers"):
            raise ConversionError("ResizeBilinear corners in %s" % node["name"])
        scales = np.array([1, 1, size[0] / x.shape[1], size[1] / x.shape[2]], dtype=np.float32)
        output = self.emit("Resize", [x.name, self.initializer(scales, "scales")], "resize",
                           mode="linear", coordinate_transformation_mode="half_pixel")
        return Tensor(output, [1, size[0], size[1], x.shape[3]])

    def op_DepthToSpace(self, node):
        # TensorFlow's order is ONNX's DCR: split the channels as (block, block, C).
        x = self.tensor(node["input"][0])
        block = int_attr(node, "block_size")
        _, height, width, channels = x.shape
        out_channels = channels // (block * block)
        split = self.emit("Reshape", [x.name, self.initializer(
            np.array([1, block, block, out_channels, height, width], np.int64), "shape")], "d2s")
        moved = self.emit("Transpose", [split], "d2s", perm=[0, 3, 4, 1, 5, 2])
        output = self.emit("Reshape", [moved, self.initializer(
            np.array([1, out_channels, height * block, width * block], np.int64), "shape")], "d2s")
        return Tensor(output, [1, height * block, width * block, out_channels])

    def op_Reshape(self, node):
        x = self.tensor(node["input"][0])
        shape = [int(v) for v in self.value(node["input"][1])]
        shape = [1 if v == -1 and i == 0 else v for i, v in enumerate(shape)]
        if -1 in shape:
            known = int(np.prod([v for v in shape if v != -1]))
            shape[shape.index(-1)] = int(np.prod(x.shape)) // known
        source = x.name
        if len(x.shape) == 4:
            # Reshaping follows TensorFlow's element order: back to NHWC first.
            source = self.emit("Transpose", [x.name], "nhwc", perm=[0, 2, 3, 1])
        output = self.emit("Reshape", [source, self.initializer(np.array(shape, np.int64),
                                                                "shape")], "reshape")
        if len(shape) == 4:
            output = self.emit("Transpose", [output], "nchw", perm=[0, 3, 1, 2])
        return Tensor(output, shape)

    def op_ConcatV2(self, node):
        parts = [self.tensor(i) for i in node["input"][:-1]]
        axis = int(self.const(node["input"][-1]))
        rank = len(parts[0].shape)
        if rank == 4:
            raise ConversionError("4-D concatenation %s" % node["name"])
        axis = axis % rank
        output = self.emit("Concat", [p.name for p in parts], "concat", axis=axis)
        shape = list(parts[0].shape)
        shape[axis] = sum(p.shape[axis] for p in parts)
        return Tensor(output, shape)


def convert(model_path, output_path, input_name, outputs):
    with open(model_path) as file:
        graph = json.load(file)
    weights = read_weights(model_path, graph["weightsManifest"])
    converter = Converter(graph, weights)
    placeholder = converter.graph_nodes.get(input_name)
    if placeholder is None or placeholder["op"] != "Placeholder":
        raise ConversionError("no input %s" % input_name)
    dims = [int(d["size"]) for d in placeholder["attr"]["shape"]["shape"]["dim"]]
    _, height, width, channels = [1 if d == -1 else d for d in dims]
    converter.tensors[input_name] = Tensor("input", [1, height, width, channels])
    graph_outputs = []
    for tfjs_name, onnx_name in outputs:
        tensor = converter.tensor(tfjs_name)
        name = tensor.name
        if len(tensor.shape) == 4:
            name = converter.emit("Transpose", [name], "nhwc", perm=[0, 2, 3, 1])
        converter.nodes.append(helper.make_node("Identity", [name], [onnx_name]))
        graph_outputs.append(helper.make_tensor_value_info(onnx_name, TensorProto.FLOAT,
                                                           tensor.shape))
    onnx_graph = helper.make_graph(
        converter.nodes, os.path.splitext(os.path.basename(model_path))[0],
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, channels, height, width])],
        graph_outputs, converter.initializers)
    model = helper.make_model(onnx_graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="sorvelin tfjs_to_onnx")
    # Written whole under a temporary name, so a failed run leaves no half file behind.
    temporary = output_path + ".part"
    onnx.save(model, temporary)
    os.replace(temporary, output_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("model")
    parser.add_argument("output")
    parser.add_argument("--input", required=True)
    parser.add_argument("--output-name", action="append", required=True, dest="outputs",
                        metavar="TFJS_NAME=ONNX_NAME")
    args = parser.parse_args()
    outputs = [tuple(pair.split("=", 1)) for pair in args.outputs]
    if not os.path.isfile(args.model):
        print("tfjs_to_onnx: %s is missing: scripts/install-deps fetches it "
              "(scripts/fetch-pose-weights alone fetches the weights)" % args.model,
              file=sys.stderr)
        return 1
    try:
        convert(args.model, args.output, args.input, outputs)
    except (ConversionError, OSError, ValueError, KeyError) as error:
        print("tfjs_to_onnx: %s: %s" % (args.model, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
