// The canonical trace line: its format, the symbolic handle names, and the tensor appender, which
// must give equal lines for equal contents wherever they are in memory.
#include "tests/replay/trace_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/replay/trace_api.h"

namespace {

using dolvan_replay::HandleNames;
using dolvan_replay::TraceLine;

// Turns a plain number into a handle value. The result points at nothing and must not be
// dereferenced; the tests need it only as an identity that HandleNames can map to a symbolic name.
const void* handle(std::uintptr_t value) {
  return reinterpret_cast<const void*>(value);
}

// Covers the value kinds in one line, so separators and nesting are checked along with each
// format. A null string, byte buffer, pointer or handle prints NULL, and the null buffer's length
// of 5 is dropped.
TEST(TraceLine, EveryValueKindHasItsCanonicalForm) {
  HandleNames names;
  // Passed with length 1, so the terminator is not hashed: the expected text holds the length,
  // then the 64-bit FNV-1a of the single byte 'a'. As a plain pointer the same array prints only
  // "set", because an address would differ between runs.
  const char data[] = "a";
  const std::string line = TraceLine(names, "member")
                               .u32("u", 4294967295u)
                               .i32("i", -5)
                               .u64("big", 18446744073709551615ull)
                               .f32("f", 0.1f)
                               .boolean("b", true)
                               .str("s", "q\"\\\n\t\x01")
                               .str("none", nullptr)
                               .bytes("data", data, 1)
                               .bytes("nodata", nullptr, 5)
                               .pointer("cb", data)
                               .pointer("nocb", nullptr)
                               .handle("h", handle(0x99))
                               .handle("nh", nullptr)
                               .beginRecord("rec")
                               .u32("x", 1)
                               .beginList("list")
                               .u32("", 2)
                               .u32("", 3)
                               .endList()
                               .endRecord()
                               .text();
  // 0.1f prints with nine significant digits, enough to tell any two floats apart. List elements
  // appear without a name, and no comma follows an opening brace or bracket.
  EXPECT_EQ(line,
            "member(u=4294967295, i=-5, big=18446744073709551615, f=0.100000001, b=true, "
            "s=\"q\\\"\\\\\\n\\t\\x01\", none=NULL, data=bytes(1:af63dc4c8601ec8c), nodata=NULL, "
            "cb=set, nocb=NULL, h=h1, nh=NULL, rec={x=1, list=[2, 3]})");
  EXPECT_EQ(TraceLine(names, "bare").text(), "bare()");
  // Hashing zero bytes must return the hash's starting value unchanged.
  EXPECT_EQ(dolvan_replay::fnv1a64("", 0), 0xcbf29ce484222325ull);
}

TEST(TraceLine, HandlesAreNamedByFirstAppearanceAndCreatedHandlesAreNew) {
  // One table serves all four lines, because numbering continues from line to line: 0x50 becomes
  // h1 and 0x10 becomes h2, by order of appearance and not by value.
  HandleNames names;
  EXPECT_EQ(TraceLine(names, "a").handle("x", handle(0x50)).handle("y", handle(0x10)).text(),
            "a(x=h1, y=h2)");
  EXPECT_EQ(TraceLine(names, "b").handle("x", handle(0x10)).text(), "b(x=h2)");
  // A create call that hands out a value seen before (a reused handle) names a new object.
  EXPECT_EQ(TraceLine(names, "c").createdHandle("*out", handle(0x50)).text(), "c(*out=h3)");
  // The earlier name h1 is gone for this value: after the create, 0x50 resolves to h3.
  EXPECT_EQ(TraceLine(names, "d").handle("x", handle(0x50)).text(), "d(x=h3)");
}

TEST(TraceApi, EqualTensorsGiveEqualLinesWhereverTheirMemoryIs) {
  std::uint32_t dims[2] = {2, 3};
  std::uint8_t dynamic[2] = {0, 1};
  float scales[2] = {0.5f, 2.0f};
  std::int32_t offsets[2] = {-1, 7};
  std::vector<float> data = {1, 2, 3, 4, 5, 6};
  Vyl_Tensor_t tensor;
  // Fields not set below must be zero, since the expected text prints several of them, such as
  // type, dataFormat, memType and sparseParams.
  std::memset(&tensor, 0, sizeof tensor);
  tensor.version = VYL_TENSOR_VERSION_2;
  tensor.v2.id = 3;
  tensor.v2.name = "in";
  tensor.v2.dataType = VYL_DATATYPE_FLOAT_32;
  tensor.v2.quantizeParams.encodingDefinition = 1;
  tensor.v2.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET;
  // The count of 2 decides how many scales and offsets are printed, just as the rank decides the
  // length of the dimension lists.
  tensor.v2.quantizeParams.bwAxisScaleOffsetEncoding = {8, 0, 2, scales, offsets};
  tensor.v2.rank = 2;
  tensor.v2.dimensions = dims;
  // Six floats of 4 bytes each give the size of 24.
  tensor.v2.clientBuf = {data.data(), 24};
  tensor.v2.isDynamicDimensions = dynamic;
  tensor.v2.isProduced = 1;

  HandleNames names;
  TraceLine line(names, "t");
  dolvan_replay::appendTensor(line, "tensor", &tensor);
  const std::string text = line.text();
  // Sixteen hex digits and the terminator; %016llx keeps leading zeros, so the width is fixed.
  char checksum[17];
  std::snprintf(checksum, sizeof checksum, "%016llx",
                static_cast<unsigned long long>(dolvan_replay::fnv1a64(data.data(), 24)));
  EXPECT_EQ(text,
            "t(tensor={version=2, id=3, name=\"in\", type=0, dataFormat=0, dataType=562, "
            "quantizeParams={definition=1, encoding=3, bwAxisScaleOffset={bitwidth=8, axis=0, "
            "count=2, scales=[0.5, 2], offsets=[-1, 7]}}, rank=2, dimensions=[2, 3], memType=0, "
            "clientBuf={data=bytes(24:" +
                std::string(checksum) +
                "), dataSize=24}, isDynamicDimensions=[0, 1], sparseParams={type=0, "
                "numSpecifiedElements=0, numSparseDimensions=0}, isProduced=1})");

  // A copy of everything in other memory gives the same line; one changed data byte does not.
  std::vector<float> dataCopy = data;
  std::uint32_t dimsCopy[2] = {2, 3};
  // The struct copy is shallow: data and dimensions are redirected to new arrays below, while the
  // name, scales, offsets and dynamic flags still point at the original's.
  Vyl_Tensor_t copy = tensor;
  copy.v2.clientBuf.data = dataCopy.data();
  copy.v2.dimensions = dimsCopy;
  TraceLine same(names, "t");
  dolvan_replay::appendTensor(same, "tensor", &copy);
  EXPECT_EQ(same.text(), text);
  // The copy's buffer points at this vector, so the edit reaches the traced tensor. Going from
  // 6.0f to 7.0f alters one byte of the float, and only the checksum can reveal it.
  dataCopy[5] = 7;
  TraceLine changed(names, "t");
  dolvan_replay::appendTensor(changed, "tensor", &copy);
  EXPECT_NE(changed.text(), text);
}

TEST(TraceApi, UnreadUnionOfAnUndefinedEncodingIsNotTraced) {
  Vyl_QuantizeParams_t a;
  Vyl_QuantizeParams_t b;
  // Different fill patterns make every byte of the two structs differ. Only the two fields set
  // equal below may be read, so printing anything from the union would make the lines unequal.
  std::memset(&a, 0x11, sizeof a);
  std::memset(&b, 0x22, sizeof b);
  a.encodingDefinition = b.encodingDefinition = VYL_DEFINITION_UNDEFINED;
  a.quantizationEncoding = b.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
  HandleNames names;
  TraceLine la(names, "q");
  TraceLine lb(names, "q");
  dolvan_replay::appendQuantizeParams(la, "qp", a);
  dolvan_replay::appendQuantizeParams(lb, "qp", b);
  EXPECT_EQ(la.text(), "q(qp={definition=2147483647, encoding=2147483647})");
  EXPECT_EQ(la.text(), lb.text());
  // A null tensor prints as a bare NULL, with no record opened.
  TraceLine null(names, "n");
  dolvan_replay::appendTensor(null, "tensor", nullptr);
  EXPECT_EQ(null.text(), "n(tensor=NULL)");
}

}  // namespace
