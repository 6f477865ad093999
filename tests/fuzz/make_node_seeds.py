#!/usr/bin/env python3
"""Writes the hand-made seeds tests/fuzz/corpus/nodes-*: sessions that build contexts, graphs and
graph tensors and then add nodes whose op configs the library accepts, with a refused node among
them, so the fuzzer and prepared_node_test start from graphAddNode's printers rather than hoping
that mutation finds the set-up.

The encoder mirrors the decoding of tests/fuzz (call_session.cpp, api_records.cpp) as it is when
these seeds were written: FuzzedDataProvider takes integers from the end of the input, most
significant byte first, and strings and raw bytes from the front, so a session is two streams
joined, the front one and the reversed integers. A change to the decoding changes what these bytes
mean: then write them anew with this script (after updating it) or refresh the corpus with
libFuzzer's -merge=1, and check with scripts/fuzz_nodes.sh that they still land their nodes.

    python3 tests/fuzz/make_node_seeds.py tests/fuzz/corpus
"""
import os
import sys

# sizeof in include/VylInterface.h (x86-64): the decoding fills them with input bytes first.
SIZEOF_TENSOR = 144
SIZEOF_QUANTIZE = 40
SIZEOF_SCALAR = 16
SIZEOF_PARAM = 160

# kActiveMembers of call_session.cpp: the index is drawn, the member is called.
ACTIVE_MEMBERS = list(range(22)) + [23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 37, 39, 40,
                                    41, 42, 43, 48, 49, 50, 51, 52, 53, 54, 55, 75, 76]
DATA_TYPES = [0x0008, 0x0016, 0x0032, 0x0064, 0x0108, 0x0116, 0x0132, 0x0164, 0x0216, 0x0226,
              0x0232, 0x0264, 0x0304, 0x0308, 0x0316, 0x0332, 0x0404, 0x0408, 0x0416, 0x0432,
              0x0508, 0x0608]
ENCODINGS = [0, 1, 2, 3, 8, 0x7FFFFFFF]
OP_NAMES = ["M PI", "M SQRT1", "x", "x_0_param", "tensor", "context_0_tensor"]


class Encoder:
    """The bytes that make FuzzInput return the values asked for, in the order they are asked."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the integers are read

    def _integral(self, value, range_, bits=32):
        count = 0
        while count * 8 < bits and (range_ >> (count * 8)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.back.append((value >> (8 * i)) & 0xFF)

    def pick(self, count, value):
        assert 0 <= value < count
        self._integral(value, count - 1)

    def chance(self, want):
        self.pick(100, 0 if want else 99)

    def up_to(self, maximum, value):
        assert 0 <= value <= maximum
        self._integral(value, maximum)

    def u8(self, value):
        self._integral(value & 0xFF, 0xFF, 8)

    def u32(self, value):
        self._integral(value & 0xFFFFFFFF, 0xFFFFFFFF)

    def i32(self, value):
        self._integral(value + 2**31, 0xFFFFFFFF)

    def u64(self, value):
        self._integral(value, 2**64 - 1, 64)

    def text(self, data, maximum):
        data = data.encode() if isinstance(data, str) else data
        assert len(data) <= maximum and b"\0" not in data
        self.front += data.replace(b"\\", b"\\\\")
        if len(data) < maximum:
            self.front += b"\\E"  # a backslash and another byte end the string

    def fill(self, data, size):
        self.front += bytes(data)[:size].ljust(size, b"\0")

    def bytes(self):
        return bytes(self.front + self.back[::-1])


class Session:
    """A host session as CallSession decodes it: no logger, then calls."""

    def __init__(self):
        self.e = Encoder()
        self.contexts = 0
        self.graphs = 0
        self.tensor_ids = 0  # tensors created so far (their ids are drawn by position)
        self.e.pick(4, 0)  # no logger: nothing logged, so no call from a log callback

    def _member(self, member):
        self.e.chance(True)
        self.e.pick(len(ACTIVE_MEMBERS), ACTIVE_MEMBERS.index(member))

    def _handle(self, pool_size, index):
        if index is None:
            self.e.pick(12, 10)  # NULL
            return
        assert index < pool_size
        self.e.pick(12, 0)
        self.e.pick(pool_size, index)

    def _string(self, value):
        if value is None:
            self.e.pick(10, 0)
        else:
            self.e.pick(10, 5)
            self.e.text(value, 48)

    def _empty_list(self):
        self.e.chance(False)
        self.e.up_to(4, 0)

    def context_create(self):
        self._member(9)
        self._handle(0, None)  # backend
        self._handle(0, None)  # device
        self._empty_list()
        self.e.chance(False)  # the handle's slot is set
        self.contexts += 1

    def graph_create(self, name, context=0):
        self._member(15)
        self._handle(self.contexts, context)
        self._string(name)
        self._empty_list()
        self.e.chance(False)  # once
        self.e.chance(False)  # the handle's slot is set
        self.graphs += 1

    def graph_tensor(self, tensor, graph):
        self._member(24)
        self.e.chance(False)  # not NULL
        tensor(self)
        self._handle(self.contexts, None)
        self._handle(self.graphs, graph)
        self.e.chance(False)  # once
        self.tensor_ids += 1

    def context_tensor(self, tensor, context=0):
        self._member(23)
        self.e.chance(False)
        tensor(self)
        self._handle(self.contexts, context)
        self._handle(self.graphs, None)
        self.e.chance(False)
        self.tensor_ids += 1

    def add_node(self, graph, op, repeats=1):
        self._member(18)
        self._handle(self.graphs, graph)
        op(self)
        if repeats == 1:
            self.e.chance(False)
        else:
            self.e.chance(True)
            self.e.pick(5, repeats - 2)

    def subgraph_create(self, parent, name):
        self._member(16)
        self._handle(self.graphs, parent)
        self._string(name)
        self.e.chance(False)  # the handle's slot is set
        self.graphs += 1

    def finalize(self, graph):
        self._member(19)
        self._handle(self.graphs, graph)
        self._handle(0, None)
        self._handle(0, None)

    def bytes(self):
        return self.e.bytes()


# Records, as functions of the session (so that they draw in the decoding's order).

def quantize(encoding=0x7FFFFFFF, values=(), definition=None):
    def build(s):
        e = s.e
        e.fill(b"", SIZEOF_QUANTIZE)
        if definition is None:
            e.chance(True)
        else:
            e.chance(False)
            e.i32(definition)
        e.chance(True)
        e.pick(len(ENCODINGS), ENCODINGS.index(encoding))
        n = len(values)
        if encoding == 0:
            e.u32(0x3F800000)
            e.i32(-128)
        elif encoding == 1:
            e.i32(1)
            e.up_to(6, n)
            e.chance(False)
            for i in range(n):
                e.u32(0x3C000000 + i)
                e.i32(i)
        elif encoding == 2:
            e.u32(8)
            e.u32(0x3E000000)
            e.i32(3)
        elif encoding == 3:
            e.u32(4)
            e.i32(0)
            e.up_to(6, n)
            e.chance(False)
            e.chance(False)
            for i in range(n):
                e.u32(0x3D000000 + i)
                e.i32(-i)
        elif encoding == 8:
            e.chance(False)
            e.u32(16)
            e.i32(2)
            e.i32(1)
            e.up_to(6, n)
            e.chance(False)
            e.chance(False)
            for i in range(n):
                e.u32(0x3F000000 + i)
                e.i32(i * 7)
    return build


def tensor(version=1, name="t", data_type=0x0232, dims=(2, 3), data=b"", buffer=True,
           tensor_id=None, quant=None, mem_type=0, new_id=7):
    """`tensor_id`: the position of a created tensor whose id the record names; else `new_id`
    (0 for none)."""
    def build(s):
        e = s.e
        if version not in (1, 2):
            e.pick(10, 8)
            e.fill(b"\x5a" * SIZEOF_TENSOR, SIZEOF_TENSOR)
            e.u32(version)
            e.pick(4, 0 if version == 0 else 1 if version == 3 else 2)
            return
        e.pick(10, 0 if version == 1 else 4)
        if s.tensor_ids:
            if tensor_id is not None:
                e.chance(True)
                e.pick(s.tensor_ids, tensor_id)
            else:
                e.chance(False)
        else:
            assert tensor_id is None
        if tensor_id is None:
            if new_id == 0:
                e.chance(True)
            else:
                e.chance(False)
                e.u32(new_id)
        s._string(name)
        e.i32(3 if version == 1 else 0)  # type
        e.u32(0)  # data format
        e.chance(True)
        e.pick(len(DATA_TYPES), DATA_TYPES.index(data_type))
        (quant or quantize())(s)
        e.chance(False)  # a rank of at most 6
        e.up_to(6, len(dims))
        e.chance(False)
        for d in dims:
            e.u32(d)
        if mem_type == 0:
            e.chance(True)
        else:
            e.chance(False)
            e.i32(mem_type)
        if not buffer:
            e.chance(True)
            e.u32(len(data))
        else:
            e.chance(False)
            e.chance(False)
            e.up_to(80, len(data))
            e.fill(data, len(data))
        if version == 2:
            e.chance(False)
            e.fill(bytes(i & 1 for i in range(len(dims))), len(dims))
            e.i32(0)
            e.u32(0)
            e.u32(0)
            e.u8(1)
    return build


def scalar_param(name, data_type, raw, text=None):
    def build(s):
        e = s.e
        e.fill(b"", SIZEOF_PARAM)
        e.pick(10, 0)
        s._string(name)
        e.fill(raw, SIZEOF_SCALAR)
        e.chance(True)
        e.pick(len(DATA_TYPES), DATA_TYPES.index(data_type))
        if data_type == 0x0608:
            s._string(text)
    return build


def tensor_param(name, t):
    def build(s):
        s.e.fill(b"", SIZEOF_PARAM)
        s.e.pick(10, 5)
        s._string(name)
        t(s)
    return build


def bad_param(name, param_type=7):
    def build(s):
        s.e.fill(b"", SIZEOF_PARAM)
        s.e.pick(10, 9)
        s.e.u32(param_type)
        s._string(name)
    return build


def tensor_list(s, tensors):
    if tensors is None:
        s.e.up_to(3, 0)
        s.e.chance(True)
        return
    s.e.up_to(3, len(tensors))
    s.e.chance(False)
    for t in tensors:
        t(s)


def op(name, type_name="Conv2d", package="vyl.aisw", params=(), inputs=(), outputs=(),
       op_name_index=None):
    """`op_name_index`: one of the decoding's colliding op names in place of `name`."""
    def build(s):
        e = s.e
        e.chance(False)  # version 1
        if op_name_index is not None:
            e.chance(True)
            e.pick(len(OP_NAMES), op_name_index)
        else:
            e.chance(False)
            s._string(name)
        s._string(package)
        s._string(type_name)
        if params is None:
            e.up_to(4, 0)
            e.chance(True)
        else:
            e.up_to(4, len(params))
            e.chance(False)
            for p in params:
                p(s)
        tensor_list(s, None if inputs is None else list(inputs))
        tensor_list(s, None if outputs is None else list(outputs))
    return build


def f32(bits):
    return bits.to_bytes(4, "little")


def seeds():
    out = {}

    # One graph, a chain of nodes: each output a new tensor, the next node's input a graph tensor.
    s = Session()
    s.context_create()
    s.graph_create("chain")
    s.graph_tensor(tensor(name="input", dims=(1, 8, 8, 3), buffer=False), 0)
    s.graph_tensor(tensor(name="weights", data_type=0x0408, dims=(3, 3), data=bytes(range(9))), 0)
    s.add_node(0, op("conv", params=[scalar_param("stride", 0x0132, (2).to_bytes(4, "little"))],
                     inputs=[tensor(tensor_id=0, buffer=False), tensor(tensor_id=1, data=b"")],
                     outputs=[tensor(name="conv_out", new_id=100, buffer=False)]))
    s.add_node(0, op("relu", type_name="Relu", inputs=[tensor(new_id=100, buffer=False)],
                     outputs=[tensor(name="relu_out", new_id=101, buffer=False)]))
    s.add_node(0, op("pool", type_name="PoolMax2d",
                     params=[tensor_param("filter", tensor(data_type=0x0132, dims=(2,),
                                                           data=bytes([2, 0, 0, 0, 2, 0, 0, 0])))],
                     inputs=[tensor(new_id=101, buffer=False)],
                     outputs=[tensor(version=2, name="pool_out", new_id=102, buffer=False)]))
    s.finalize(0)
    out["nodes-chain-of-graph-tensors"] = s.bytes()

    # Every scalar data type the library prints, four to a node, with float bit patterns that
    # need care (NaN, infinity, -0, a subnormal), then a node with a type it refuses.
    s = Session()
    s.context_create()
    s.graph_create("scalars")
    printed = [0x0008, 0x0016, 0x0032, 0x0108, 0x0116, 0x0132, 0x0216, 0x0232, 0x0226, 0x0508,
               0x0608]
    floats = [0x7FC00001, 0x7F800000, 0x80000000, 0x00000001]
    params = []
    for i, t in enumerate(printed):
        raw = f32(floats[i % 4]) if t in (0x0216, 0x0232) else bytes((i * 37 + k) & 0xFF
                                                                       for k in range(8))
        text = "a\"b\\c\n%d??/" if t == 0x0608 else None
        params.append(scalar_param("p%04x" % t, t, raw, text=text))
    for i in range(0, len(params), 4):
        s.add_node(0, op("scalars", params=params[i:i + 4], inputs=(), outputs=()))
    s.add_node(0, op("scalars", params=[params[0], scalar_param("wide", 0x0064, bytes(8))]))
    s.add_node(0, op("scalars", params=params[7:], inputs=None, outputs=None))
    out["nodes-scalar-params-of-every-type"] = s.bytes()

    # Tensor params and tensors of every quantization encoding, version 1 and 2.
    s = Session()
    s.context_create()
    s.graph_create("quantized")
    quants = [quantize(0), quantize(1, (1, 2, 3)), quantize(1, ()), quantize(2),
              quantize(3, (1, 2)), quantize(8, (1, 2, 3, 4)), quantize(0x7FFFFFFF, definition=1)]
    for i, q in enumerate(quants):
        s.add_node(0, op("q%d" % i, type_name="Quantize",
                         params=[tensor_param("scale", tensor(version=1 + i % 2, data_type=0x0408,
                                                              dims=(4,), data=b"\x01\x02\x03\x04",
                                                              quant=q))],
                         inputs=[tensor(version=2 - i % 2, name="in%d" % i, quant=q,
                                        data_type=0x0308, dims=(2, 2), data=bytes(4))],
                         outputs=[tensor(name="out%d" % i, quant=q, data_type=0x0408, dims=(4,),
                                         buffer=False)]))
    out["nodes-quantized-tensors"] = s.bytes()

    # Two contexts, three graphs, nodes in turn across them, graph and context tensors as inputs.
    s = Session()
    s.context_create()
    s.context_create()
    s.graph_create("first", 0)
    s.graph_create("second", 1)
    s.graph_create("third", 0)
    s.context_tensor(tensor(name="shared", dims=(4,), buffer=False), 0)
    for g in range(3):
        s.graph_tensor(tensor(name="g%d_in" % g, data_type=0x0016, dims=(2, 2),
                              data=bytes(8)), g)
    for k in range(2):
        for g in (2, 0, 1):
            s.add_node(g, op("node", type_name="Add",
                             inputs=[tensor(tensor_id=1 + g, buffer=False),
                                     tensor(tensor_id=0, buffer=False)],
                             outputs=[tensor(name="sum", new_id=200 + 10 * g + k, buffer=False)]))
    for g in range(3):
        s.finalize(g)
    out["nodes-three-graphs-two-contexts"] = s.bytes()

    # A refused node (a param of no type, then a tensor of another version, then one held in
    # memory handles) between accepted ones: the refusals draw no name, the next nodes land.
    s = Session()
    s.context_create()
    s.graph_create("refusals")
    s.graph_tensor(tensor(name="x", buffer=False), 0)
    good = op("ok", type_name="Identity", inputs=[tensor(tensor_id=0, buffer=False)],
              outputs=[tensor(name="y", new_id=5, buffer=False)])
    s.add_node(0, good)
    s.add_node(0, op("ok", params=[scalar_param("a", 0x0032, b"\x01"), bad_param("bad")]))
    s.add_node(0, good)
    s.add_node(0, op("ok", inputs=[tensor(version=3)]))
    s.add_node(0, good)
    s.add_node(0, op("ok", outputs=[tensor(mem_type=1, buffer=False)]))
    s.add_node(0, op("ok", inputs=[tensor(quant=quantize(), data_type=0x0232, data=b"abc")]))
    s.add_node(0, good, repeats=3)
    out["nodes-after-refused-nodes"] = s.bytes()

    # Op names that collide with names the program or the decoding's other names take, added
    # repeatedly, with NULL arrays and counts of zero.
    s = Session()
    s.context_create()
    s.graph_create("M_PI")
    s.graph_create("x_0")
    for i in range(len(OP_NAMES)):
        s.add_node(i % 2, op(None, op_name_index=i, params=None, inputs=None, outputs=()),
                   repeats=2 + i % 3)
    s.add_node(0, op(None, package=None, type_name=None, params=[], inputs=[], outputs=None))
    out["nodes-colliding-op-names"] = s.bytes()

    # Client buffers of every data width with bytes that are not a whole element, and dynamic
    # dimensions of version-2 tensors.
    s = Session()
    s.context_create()
    s.graph_create("buffers")
    widths = [0x0008, 0x0016, 0x0032, 0x0064, 0x0216, 0x0232, 0x0264, 0x0304, 0x0404, 0x0508]
    for i in range(0, len(widths), 3):
        s.add_node(0, op("buf", type_name="Concat",
                         inputs=[tensor(version=1 + j % 2, data_type=t, dims=(1, 2 + j, 3),
                                        data=bytes(range(3 + 5 * j)))
                                 for j, t in enumerate(widths[i:i + 3])],
                         outputs=[tensor(version=2, dims=(), buffer=False)]))
    out["nodes-client-buffers-of-every-width"] = s.bytes()
    # Nodes in a graph and in its subgraph, alternating, with names that need escaping.
    s = Session()
    s.context_create()
    s.graph_create("parent")
    s.subgraph_create(0, "child")
    s.graph_tensor(tensor(name="in\"put", buffer=False), 0)
    hostile = ["q\"uote", "back\\slash", "new\nline", "*/ /*", "%s%n", "??=", "caf\u00e9",
               "tab\t"]
    for i, text in enumerate(hostile):
        s.add_node(i % 2, op(text, package=hostile[(i + 1) % len(hostile)],
                             type_name=hostile[(i + 2) % len(hostile)],
                             params=[scalar_param(text, 0x0608, bytes(8), text=text)],
                             inputs=[tensor(tensor_id=0, name=text, buffer=False)],
                             outputs=[tensor(version=2, name=text, new_id=30 + i, buffer=False)]))
    s.finalize(1)
    s.finalize(0)
    out["nodes-in-a-subgraph-with-escaped-names"] = s.bytes()
    return out


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus")
    for name, data in seeds().items():
        assert len(data) <= 8192, (name, len(data))  # scripts/fuzz.sh's -max_len
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
