#!/usr/bin/python3
"""Rewrites one of the recogniser's models into the form it ships in.

usage: rewrite_models.py [--report] PINNED.onnx REWRITTEN.onnx

The build runs this once per model, from the pinned file in build/deps
(scripts/deps.lock) to the model beside the tool. Every rewrite computes the
same function as the pinned graph, up to float rounding (the recogniser's
tests compare the two models' outputs in every form the engine loads); the
pinned graph spends much of its time in small elementwise steps that the
runtime does not fuse by itself:

- a hard-swish arrives as four ops, x * Clip(x + 3, 0, 6) / 6; it becomes
  x * HardSigmoid(x) with alpha 1/6 and beta 1/2, the same function in two
  ops. ONNX's HardSwish (opset 14) would be one op, but ONNX Runtime 1.20's
  CPU provider has no kernel for it and expands it to these same two, and
  the models' opsets (9 and 11) would have to be raised for it;
- a per-tensor or per-channel affine (a constant Mul, a constant Add, or a
  BatchNormalization) right after a convolution goes into that
  convolution's weights and bias: exact for any convolution, since it acts
  on the output;
- a per-tensor affine (scale s, bias b; PP-LCNetV3's learnable affine
  blocks) whose output only convolutions read goes into those: the scale
  into the weights of any of them, the bias into the bias of one without
  zero padding. Zero padding pads the affine's output, so where a
  convolution pads, s * h + b is kept as its input h + b / s (one Add
  instead of two ops) and the scale still goes into its weights;
- a Mul by a constant 1 is left out (x * 1 is x).

Constant nodes become initializers. The output is deterministic: the same
pinned file gives the same bytes. --report prints the ops before and after.
"""
import hashlib
import os
import sys
from collections import Counter

import numpy as np
import onnx
from onnx import helper, numpy_helper

# Nodes that hold a weight rather than do work; left out of the counts.
NOT_WORK = {"Constant"}


class Graph:
    """The graph's nodes in order, its initializers as arrays, and who reads
    each value; kept up to date as nodes are replaced."""

    def __init__(self, model):
        self.model = model
        self.graph = model.graph
        self.consts = {}
        nodes = []
        for node in self.graph.node:
            if node.op_type == "Constant" and len(node.attribute) == 1 and node.attribute[0].name == "value":
                self.consts[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
            else:
                nodes.append(node)
        for init in self.graph.initializer:
            self.consts[init.name] = numpy_helper.to_array(init)
        self.nodes = nodes
        self.outputs = {o.name for o in self.graph.output}
        self.fresh = 0

    def readers(self, name):
        return [n for n in self.nodes if name in n.input]

    def only_reader(self, name):
        readers = self.readers(name)
        if len(readers) != 1 or name in self.outputs:
            return None
        return readers[0]

    def const(self, name):
        return self.consts.get(name)

    def new_name(self, stem):
        self.fresh += 1
        return f"rewrite_{self.fresh}_{stem}"

    def add_const(self, stem, array):
        name = self.new_name(stem)
        self.consts[name] = array
        return name

    def set_const(self, name, array):
        """Changes a weight in place; it must have no other reader."""
        self.consts[name] = array

    def has(self, node):
        return any(n is node for n in self.nodes)

    def replace(self, old, new):
        """Puts the nodes `new` where the first of `old` stood and drops the
        rest of `old`: the order stays topological because every new node
        reads only values made before the first old one, or by an earlier
        new one."""
        gone = {id(n) for n in old}
        at = next(i for i, n in enumerate(self.nodes) if id(n) in gone)
        self.nodes = self.nodes[:at] + list(new) + [n for n in self.nodes[at:] if id(n) not in gone]

    def rename_input(self, node, old, new):
        for i, name in enumerate(node.input):
            if name == old:
                node.input[i] = new

    def finish(self):
        """The graph written back: nodes, and the constants still read as
        initializers in a fixed order."""
        used = set()
        for n in self.nodes:
            used.update(n.input)
        used.update(self.outputs)
        del self.graph.node[:]
        self.graph.node.extend(self.nodes)
        del self.graph.initializer[:]
        for name in sorted(name for name in self.consts if name in used):
            self.graph.initializer.append(numpy_helper.from_array(self.consts[name], name))


def other_input(node, name):
    """The input of a two-input node that is not `name`."""
    a, b = node.input
    return b if a == name else a


def scalar_of(array):
    """The one value of a constant of one element (any shape whose
    broadcast leaves a feature map's shape as it is), else None."""
    if array is None or array.size != 1 or array.ndim > 4 or array.dtype != np.float32:
        return None
    return float(array.reshape(()))


def per_channel(array, channels):
    """A constant of one value per channel of an NCHW map (shape C11 or
    1C11) as a vector, a scalar spread over the channels, else None."""
    if array is None or array.dtype != np.float32:
        return None
    if array.size == 1 and array.ndim <= 4:
        return np.full(channels, float(array.reshape(())), dtype=np.float64)
    shape = array.shape
    if len(shape) in (3, 4) and shape[-3] == channels and array.size == channels:
        return array.reshape(channels).astype(np.float64)
    return None


def attribute(node, name, default=None):
    for a in node.attribute:
        if a.name == name:
            return helper.get_attribute_value(a)
    return default


def conv_weights(graph, conv):
    """The weight and bias arrays of a Conv or ConvTranspose whose weights
    are constants read by it alone; None when they are not."""
    weight = graph.const(conv.input[1])
    if weight is None or len(graph.readers(conv.input[1])) != 1:
        return None
    if len(conv.input) > 2 and conv.input[2]:
        bias = graph.const(conv.input[2])
        if bias is None or len(graph.readers(conv.input[2])) != 1:
            return None
    else:
        bias = None
    return weight, bias


def output_channels(conv, weight):
    if conv.op_type == "Conv":
        return weight.shape[0]
    return weight.shape[1] * attribute(conv, "group", 1)


def set_conv(graph, conv, weight, bias):
    graph.set_const(conv.input[1], weight.astype(np.float32))
    bias = bias.astype(np.float32)
    if len(conv.input) > 2 and conv.input[2]:
        graph.set_const(conv.input[2], bias)
    else:
        while len(conv.input) < 3:
            conv.input.append("")
        conv.input[2] = graph.add_const("bias", bias)


def scale_conv_outputs(conv, weight, scale):
    """The weights with each output channel multiplied by its scale."""
    w = weight.astype(np.float64)
    if conv.op_type == "Conv":
        return w * scale.reshape(-1, *([1] * (w.ndim - 1)))
    # ConvTranspose: weights are [in, out / group, ...]; one group only.
    return w * scale.reshape(1, -1, *([1] * (w.ndim - 2)))


def fold_into_producers(graph):
    """A constant affine or a BatchNormalization right after a convolution
    (its output's only reader) goes into the convolution. Returns how many
    ops went."""
    folded = 0
    for conv in list(graph.nodes):
        if conv.op_type not in ("Conv", "ConvTranspose"):
            continue
        if conv.op_type == "ConvTranspose" and attribute(conv, "group", 1) != 1:
            continue
        while True:
            weights = conv_weights(graph, conv)
            nxt = graph.only_reader(conv.output[0])
            if weights is None or nxt is None:
                break
            weight, bias = weights
            if weight.ndim != 4:
                break
            channels = output_channels(conv, weight)
            bias = np.zeros(channels) if bias is None else bias.astype(np.float64)
            if nxt.op_type == "BatchNormalization" and len(nxt.input) == 5 and len(nxt.output) == 1:
                gamma, beta, mean, var = (graph.const(n) for n in nxt.input[1:5])
                if any(a is None or a.shape != (channels,) for a in (gamma, beta, mean, var)):
                    break
                eps = attribute(nxt, "epsilon", 1e-5)
                scale = gamma.astype(np.float64) / np.sqrt(var.astype(np.float64) + eps)
                shift = beta.astype(np.float64) - mean.astype(np.float64) * scale
            elif nxt.op_type in ("Mul", "Add") and len(nxt.input) == 2 and list(nxt.input).count(conv.output[0]) == 1:
                value = per_channel(graph.const(other_input(nxt, conv.output[0])), channels)
                if value is None:
                    break
                scale, shift = (value, np.zeros(channels)) if nxt.op_type == "Mul" else (np.ones(channels), value)
            else:
                break
            set_conv(graph, conv, scale_conv_outputs(conv, weight, scale), bias * scale + shift)
            # The convolution now gives what the folded node gave.
            out = nxt.output[0]
            graph.replace([nxt], [])
            conv.output[0] = out
            folded += 1
    return folded


def drop_multiplications_by_one(graph):
    dropped = 0
    for node in list(graph.nodes):
        if node.op_type != "Mul" or len(node.input) != 2:
            continue
        for i in (0, 1):
            one = graph.const(node.input[i])
            # Rank 0 only: a [1] constant would make a rank-0 input rank 1.
            if (one is not None and one.ndim == 0 and one.dtype == np.float32 and float(one) == 1.0
                    and node.output[0] not in graph.outputs):
                kept = node.input[1 - i]
                for reader in graph.readers(node.output[0]):
                    graph.rename_input(reader, node.output[0], kept)
                graph.replace([node], [])
                dropped += 1
                break
    return dropped


def is_scalar(graph, name, value):
    return scalar_of(graph.const(name)) == value


def data_input(graph, node, wanted):
    """The input of a two-input node that is not a constant, when the other
    is a constant of one element whose value `wanted` accepts; else None."""
    for i in (0, 1):
        data, other = node.input[i], node.input[1 - i]
        if graph.const(data) is None and wanted(scalar_of(graph.const(other))):
            return data
    return None


def clip_bounds(graph, clip):
    if len(clip.input) >= 3:
        low, high = (scalar_of(graph.const(n)) if n else None for n in clip.input[1:3])
        return low, high
    return attribute(clip, "min"), attribute(clip, "max")


def hard_swishes(graph):
    """Each x * Clip(x + 3, 0, 6) / 6 as x * HardSigmoid(x, 1/6, 1/2).
    Returns how many were rewritten."""
    count = 0
    for add in list(graph.nodes):
        if add.op_type != "Add" or len(add.input) != 2:
            continue
        x = data_input(graph, add, lambda c: c == 3.0)
        if x is None:
            continue
        clip = graph.only_reader(add.output[0])
        if clip is None or clip.op_type != "Clip" or clip_bounds(graph, clip) != (0.0, 6.0):
            continue
        mul = graph.only_reader(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([x, clip.output[0]]):
            continue
        div = graph.only_reader(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0] or not is_scalar(graph, div.input[1], 6.0):
            continue
        gate = graph.new_name("hard_sigmoid")
        sigmoid = helper.make_node("HardSigmoid", [x], [gate], alpha=1.0 / 6.0, beta=0.5)
        product = helper.make_node("Mul", [x, gate], [div.output[0]])
        graph.replace([add, clip, mul, div], [sigmoid, product])
        count += 1
    return count


def conv_pads(conv):
    if attribute(conv, "auto_pad", b"NOTSET") not in (b"NOTSET", b"VALID"):
        return True
    return any(attribute(conv, "pads", []))


def fold_into_readers(graph):
    """A per-tensor affine, h * s + b (a constant Mul, then a constant Add,
    either alone), whose output only convolutions read, into those
    convolutions. Returns how many ops went (an Add kept for padded
    convolutions counts against it)."""
    folded = 0
    for first in list(graph.nodes):
        if not graph.has(first) or first.op_type not in ("Mul", "Add") or len(first.input) != 2:
            continue
        h = data_input(graph, first, lambda c: c is not None)
        if h is None:
            continue
        value = scalar_of(graph.const(other_input(first, h)))
        scale, shift, last = (value, 0.0, first) if first.op_type == "Mul" else (1.0, value, first)
        if first.op_type == "Mul":
            nxt = graph.only_reader(first.output[0])
            if nxt is not None and nxt.op_type == "Add" and len(nxt.input) == 2:
                b = scalar_of(graph.const(other_input(nxt, first.output[0])))
                if b is not None:
                    shift, last = b, nxt
        if scale == 0.0 or last.output[0] in graph.outputs:
            continue
        readers = graph.readers(last.output[0])
        if not readers or any(r.op_type != "Conv" or r.input[0] != last.output[0] or conv_weights(graph, r) is None
                              for r in readers):
            continue
        padded = [r for r in readers if conv_pads(r)]
        if first.op_type == "Add" and padded:
            continue  # a bias alone cannot move into a padded convolution
        for conv in readers:
            weight, bias = conv_weights(graph, conv)
            w = weight.astype(np.float64)
            b = np.zeros(w.shape[0]) if bias is None else bias.astype(np.float64)
            if not conv_pads(conv):
                b = b + shift * w.reshape(w.shape[0], -1).sum(axis=1)
            set_conv(graph, conv, w * scale, b)
        kept = []
        source = h
        if padded and shift != 0.0:
            source = graph.new_name("shifted")
            kept.append(helper.make_node("Add", [h, graph.add_const("shift", np.array(shift / scale, np.float32))],
                                         [source]))
        for conv in readers:
            conv.input[0] = source if any(conv is p for p in padded) else h
        removed = [first] if last is first else [first, last]
        graph.replace(removed, kept)
        folded += len(removed) - len(kept)
    return folded


def work_ops(nodes):
    return Counter(n.op_type for n in nodes if n.op_type not in NOT_WORK)


def rewrite(model, source_sha256):
    graph = Graph(model)
    before = work_ops(graph.nodes)
    steps = {
        "hard-swishes": hard_swishes(graph),
        "affines into the convolution before": fold_into_producers(graph),
        "affines into the convolutions after": fold_into_readers(graph),
        "multiplications by one": drop_multiplications_by_one(graph),
    }
    graph.finish()
    model.doc_string = (model.doc_string + " Rewritten by SnapText's build (ocr/models/rewrite_models.py) from the "
                        "file with SHA-256 " + source_sha256 + ": hard-swish as x * HardSigmoid(x), affines folded "
                        "into convolutions; the same function up to float rounding.").strip()
    onnx.checker.check_model(model)
    return before, work_ops(graph.nodes), steps


def main(argv):
    report = "--report" in argv
    args = [a for a in argv if a != "--report"]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source, target = args
    with open(source, "rb") as f:
        data = f.read()
    model = onnx.load_from_string(data)
    before, after, steps = rewrite(model, hashlib.sha256(data).hexdigest())
    if report:
        print(f"{source}: {sum(before.values())} ops -> {sum(after.values())}")
        for name, count in steps.items():
            print(f"  {name}: {count}")
        for op in sorted(set(before) | set(after)):
            if before[op] != after[op]:
                print(f"  {op}: {before[op]} -> {after[op]}")
    # Written whole, then renamed over the target: a build stopped half way
    # leaves no half model behind.
    with open(target + ".part", "wb") as f:
        f.write(model.SerializeToString())
    os.replace(target + ".part", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
