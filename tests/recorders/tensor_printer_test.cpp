// The tensor printer: the data-type table, the lines of both tensor versions, client data as the
// block's data runs (with the padding of a partial last element), id references through a graph,
// the order of the checks, and recordTensorCreate's commit with its failures.
#include "recorders/tensor_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "recorders/recorder_pattern.h"
#include "tests/core/scratch_names.h"
#include "tests/recorders/tensor_test_support.h"

namespace {

using dolvan::DataTypeInfo;
using dolvan::RecordingBlock;
using dolvan_test::linesOf;
using dolvan_test::runBytes;
using dolvan_test::TestTensor;

// The line expected above the array of 4-bit data. The cases for 0x0404 and 0x0304 both use it,
// and in both the data is counted in whole bytes, so 6 bytes are read as 6 elements.
const char kFourBitComment[] =
    "// Reading 4-bit fixed point tensor data into a byte array since there is not a native 4-bit "
    "datatype.";
// The quantization line of a test tensor that sets no quantization of its own. It comes after the
// dimensions line, if there is one, and before the data lines, so the full-text tests place it
// there.
const char kUndefinedQuantize[] =
    "Vyl_QuantizeParams_t t_quantizeParams = {(Vyl_Definition_t)2147483647, "
    "(Vyl_QuantizationEncoding_t)2147483647, .scaleOffsetEncoding = {0.0, 0}};";

// ---------------------------------------------------------------------------------------------
// getDataTypeInfo

TEST(DataTypeTable, EveryCodeOfTheTable) {
  const struct {
    std::uint32_t code;
    const char* type;
    std::uint32_t size;
  } rows[] = {
      {0x0008, "int8_t", 1},   {0x0016, "int16_t", 2},  {0x0032, "int32_t", 4},
      {0x0064, "int64_t", 8},  {0x0108, "uint8_t", 1},  {0x0116, "uint16_t", 2},
      {0x0132, "uint32_t", 4}, {0x0164, "uint64_t", 8}, {0x0216, "float", 4},
      {0x0226, "bfloat", 2},   {0x0232, "float", 4},    {0x0264, "double", 8},
      {0x0304, "uint8_t", 1},  {0x0308, "int8_t", 1},   {0x0316, "int16_t", 2},
      {0x0332, "int32_t", 4},  {0x0404, "uint8_t", 1},  {0x0408, "uint8_t", 1},
      {0x0416, "uint16_t", 2}, {0x0432, "uint32_t", 4}, {0x0508, "uint8_t", 1},
  };
  for (const auto& row : rows) {
    DataTypeInfo info{};
    // ASSERT stops at the first code that fails, since info would hold nothing worth comparing.
    // The code appears in decimal in the failure message: 0x0232 shows as 562.
    ASSERT_EQ(dolvan::getDataTypeInfo(row.code, info), 0u) << row.code;
    EXPECT_EQ(info.elementType, row.type) << row.code;
    EXPECT_EQ(info.elementSize, row.size) << row.code;
  }
}

// The code is unsigned but its message prints it as signed, so 0xFFFFFFFF reads -1. The others are
// plain conversions: 0x0105 is 1 * 256 + 5 = 261.
TEST(DataTypeTable, RefusedCodesLogTheSignedCodeAndLeaveTheOutputAlone) {
  dolvan_test::captureLogs();
  const struct {
    std::uint32_t code;
    const char* message;
  } refused[] = {
      {0x0105, "Invalid Vyl_DataType_t provided: 261"},
      {0x0000, "Invalid Vyl_DataType_t provided: 0"},
      {0x0608, "Invalid Vyl_DataType_t provided: 1544"},  // strings are scalars only
      {0x0632, "Invalid Vyl_DataType_t provided: 1586"},  // class 6
      {0x1008, "Invalid Vyl_DataType_t provided: 4104"},  // the low byte alone does not decide
      {0xFFFFFFFF, "Invalid Vyl_DataType_t provided: -1"},
  };
  for (const auto& r : refused) {
    // Seeded with values that no row of the table has, so a refusal that wrote to either field
    // would show.
    DataTypeInfo info{"untouched", 77};
    EXPECT_EQ(dolvan::getDataTypeInfo(r.code, info), 7999u);
    EXPECT_EQ(info.elementType, "untouched");
    EXPECT_EQ(info.elementSize, 77u);
    // Taking the logs also empties them, so each round sees the message of its own code and
    // nothing left from the one before.
    EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{r.message});
  }
}

// ---------------------------------------------------------------------------------------------
// printTensor: lines and data runs

struct Printed {
  // What the printer returned. The text and data are kept even when this is an error, so a test
  // can see how far the printer got before it refused.
  Vyl_ErrorHandle_t result;
  std::string text;
  std::string data;  // the bytes of the block's data runs
};

// Prints into a block of its own that is never committed, so no output file is needed. The
// variable is always called t, which is why the expected lines start with t_, and without a graph
// an id prints as a plain number.
Printed print(TestTensor& tensor, const dolvan::DolvanGraph* graph = nullptr) {
  const dolvan_test::ScratchNames names;  // every print names its lines afresh
  RecordingBlock block;
  const Vyl_ErrorHandle_t result = dolvan::printTensor(tensor.get(), "t", block, "fp", graph);
  return {result, block.writer().text(), runBytes(block.dataRuns())};
}

// Carries no indent or newline: linesOf adds them for a full comparison, and a find in the text
// needs neither.
std::string v1Line(const std::string& middle) {
  return "Vyl_TensorV1_t t_v1 = {" + middle + "};";
}

// The lines come in the order the generated C needs, with each variable declared before a later
// line uses it. The 16 bytes of 4-byte floats make 4 elements, and 562 is 0x0232 in decimal. The
// bytes themselves are not in the text but in the data run that the fread line will consume.
TEST(TensorPrinter, VersionOneWithDimsAndData) {
  TestTensor tensor;
  tensor.id(5).dims({1, 4}).data(16);
  const Printed p = print(tensor);
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(
      p.text,
      linesOf({"uint32_t t_dims[] = {1, 4};", kUndefinedQuantize, "static float t_data[4];",
               "fread(t_data, 4, 4, fp);", "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 16};",
               v1Line("5, \"in\", (Vyl_TensorType_t)0, 0, (Vyl_DataType_t)562, "
                      "t_quantizeParams, 2, t_dims, (Vyl_TensorMemType_t)0, t_clientBuf"),
               "Vyl_Tensor_t t = {(Vyl_TensorVersion_t)1, .v1 = t_v1};"}));
  EXPECT_EQ(p.data, dolvan_test::bytesOf(tensor.bytes()));
}

// The data type is looked up when there is data to declare. With a NULL pointer the unsupported
// 0x0105 is therefore no error and goes into the struct as 261.
TEST(TensorPrinter, NullDataPointerPrintsNoSizeAndSkipsTheDataType) {
  TestTensor tensor;
  tensor.dataType(0x0105);
  // A size without a pointer: it must come out as 0, or the replayed buffer would claim 64 bytes
  // at NULL.
  tensor.v1().clientBuf.dataSize = 64;
  const Printed p = print(tensor);
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(p.text,
            linesOf({kUndefinedQuantize, "Vyl_ClientBuffer_t t_clientBuf = {NULL, 0};",
                     v1Line("0, \"in\", (Vyl_TensorType_t)0, 0, (Vyl_DataType_t)261, "
                            "t_quantizeParams, 0, NULL, (Vyl_TensorMemType_t)0, t_clientBuf"),
                     "Vyl_Tensor_t t = {(Vyl_TensorVersion_t)1, .v1 = t_v1};"}));
  EXPECT_EQ(p.data, "");
}

// The element count comes from the byte size and the type, not from the dimensions, which are
// unset here: 16 bytes of double give 2. A buffer of size 0 with a pointer still gets its array
// and its fread, both with 0 elements, and is not turned into NULL.
TEST(TensorPrinter, DataLinesByDataType) {
  const struct {
    std::uint32_t code;
    std::uint32_t size;
    std::vector<std::string> lines;
  } cases[] = {
      {0x0232,
       0,
       {"static float t_data[0];", "fread(t_data, 4, 0, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 0};"}},
      {0x0404,
       6,
       {kFourBitComment, "static uint8_t t_data[6];", "fread(t_data, 1, 6, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 6};"}},
      {0x0304,
       3,
       {kFourBitComment, "static uint8_t t_data[3];", "fread(t_data, 1, 3, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 3};"}},
      {0x0216,
       8,
       {"static float t_data[2];", "fread(t_data, 4, 2, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 8};"}},
      {0x0226,
       4,
       {"static bfloat t_data[2];", "fread(t_data, 2, 2, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 4};"}},
      {0x0264,
       16,
       {"static double t_data[2];", "fread(t_data, 8, 2, fp);",
        "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 16};"}},
  };
  for (const auto& c : cases) {
    TestTensor tensor;
    tensor.dataType(c.code).data(c.size);
    const Printed p = print(tensor);
    ASSERT_EQ(p.result, 0u) << c.code;
    std::string expected = "   " + std::string(kUndefinedQuantize) + "\n";
    for (const std::string& line : c.lines) expected += "   " + line + "\n";
    // Compares the start of the text alone, since the struct lines that follow are covered by the
    // full-text tests. No dimensions are set, so the quantization line is first.
    EXPECT_EQ(p.text.substr(0, expected.size()), expected) << c.code;
    EXPECT_EQ(p.data, dolvan_test::bytesOf(tensor.bytes())) << c.code;
  }
}

// No byte of a client buffer whose size is not a multiple of the element size is lost: the
// element count is rounded up, the data array holds the whole buffer, and the data runs carry
// the buffer padded with zero bytes to the last whole element.
TEST(TensorPrinter, PartialLastElementIsPaddedNotDropped) {
  // For 10 bytes of a 4-byte type the count is 3, which reads 12 bytes, so 2 zero bytes are added.
  // For 9 bytes of an 8-byte type it is 2, which reads 16, so 7 are added. Without the padding the
  // fread would run into the data of the next tensor.
  const struct {
    std::uint32_t code;
    std::uint32_t size;
    const char* readLine;
    std::uint32_t padding;
  } cases[] = {
      {0x0232, 10, "fread(t_data, 4, 3, fp);", 2},
      {0x0216, 1, "fread(t_data, 4, 1, fp);", 3},
      {0x0064, 9, "fread(t_data, 8, 2, fp);", 7},
      {0x0226, 5, "fread(t_data, 2, 3, fp);", 1},
  };
  for (const auto& c : cases) {
    TestTensor tensor;
    tensor.dataType(c.code).data(c.size);
    const Printed p = print(tensor);
    ASSERT_EQ(p.result, 0u);
    EXPECT_NE(p.text.find(std::string("   ") + c.readLine + "\n"), std::string::npos) << p.text;
    // The client buffer keeps the size the client gave, 10 and not the padded 12.
    EXPECT_NE(p.text.find("{(void*)t_data, " + std::to_string(c.size) + "};"), std::string::npos);
    EXPECT_EQ(p.data, dolvan_test::bytesOf(tensor.bytes()) + std::string(c.padding, '\0'));
  }
}

TEST(TensorPrinter, DimensionsAndNames) {
  TestTensor nullDims;
  nullDims.name(nullptr);
  // The rank is printed as given even though there is no array to go with it.
  nullDims.v1().rank = 3;  // NULL dimensions with rank 3
  Printed p = print(nullDims);
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(p.text.find("t_dims"), std::string::npos);
  EXPECT_NE(p.text.find(v1Line("0, NULL, (Vyl_TensorType_t)0, 0, (Vyl_DataType_t)562, "
                               "t_quantizeParams, 3, NULL, (Vyl_TensorMemType_t)0, t_clientBuf")),
            std::string::npos);

  // The pointer decides whether the array is printed, not the rank: dimensions that are present
  // but empty give an empty array, where NULL gives no line at all.
  TestTensor rankZero;
  rankZero.dims({});
  p = print(rankZero);
  // 27 is the length of the expected line, with its three-space indent and its newline.
  EXPECT_EQ(p.text.substr(0, 27), "   uint32_t t_dims[] = {};\n");

  // The name has to survive as a C string literal. Question marks are escaped because a C compiler
  // may read two of them and an equals sign as a trigraph. A control byte becomes three octal
  // digits, which end the escape even if a digit follows, and UTF-8 bytes pass through unchanged.
  const struct {
    const char* name;
    const char* literal;
  } names[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"?\?=x", "\"\\?\\?=x\""},
      {"tab\tnl\n\x01", "\"tab\\tnl\\n\\001\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& n : names) {
    TestTensor named;
    named.name(n.name);
    p = print(named);
    EXPECT_NE(p.text.find("{0, " + std::string(n.literal) + ", (Vyl_TensorType_t)0"),
              std::string::npos)
        << p.text;
  }
}

// The values lie beyond the signed 32-bit range or below zero, so a field printed with the wrong
// signedness would show: an id of 4294967295 would come out as -1, and a type of -2 as 4294967294.
TEST(TensorPrinter, SignedAndUnsignedFields) {
  TestTensor tensor;
  tensor.id(4294967295u).dataType(0x0132).dims({4294967295u});
  tensor.v1().type = -2;
  tensor.v1().dataFormat = 4000000000u;
  const Printed p = print(tensor);
  ASSERT_EQ(p.result, 0u);
  EXPECT_NE(p.text.find("uint32_t t_dims[] = {4294967295};"), std::string::npos);
  EXPECT_NE(p.text.find(v1Line("4294967295, \"in\", (Vyl_TensorType_t)-2, 4000000000, "
                               "(Vyl_DataType_t)306, t_quantizeParams, 1, t_dims, "
                               "(Vyl_TensorMemType_t)0, t_clientBuf")),
            std::string::npos)
      << p.text;
}

// The dynamic-dimension flags get an array of their own ahead of the struct that points to it.
// Flags and isProduced are printed as the numbers they are, 255 and 200, and are not reduced to 1.
TEST(TensorPrinter, VersionTwo) {
  TestTensor tensor(2);
  tensor.id(9).dims({2, 3}).dynamicDims({0, 255}).data(24);
  tensor.v2().sparseParams = {-1, {7, 4000000000u}};
  tensor.v2().isProduced = 200;
  const Printed p = print(tensor);
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(
      p.text,
      linesOf({"uint32_t t_dims[] = {2, 3};", kUndefinedQuantize, "static float t_data[6];",
               "fread(t_data, 4, 6, fp);", "Vyl_ClientBuffer_t t_clientBuf = {(void*)t_data, 24};",
               "uint8_t t_isDynamicDimensions[] = {0, 255};",
               "Vyl_TensorV2_t t_v2 = {9, \"in\", (Vyl_TensorType_t)0, 0, "
               "(Vyl_DataType_t)562, t_quantizeParams, 2, t_dims, (Vyl_TensorMemType_t)0, "
               "t_clientBuf, t_isDynamicDimensions, "
               "{(Vyl_SparseLayoutType_t)-1,{7,4000000000}}, 200};",
               "Vyl_Tensor_t t = {(Vyl_TensorVersion_t)2, .v2 = t_v2};"}));

  // Without dynamic dimensions the struct holds NULL and the array line is left out.
  TestTensor plain(2);
  const Printed q = print(plain);
  ASSERT_EQ(q.result, 0u);
  EXPECT_NE(q.text.find("t_clientBuf, NULL, {(Vyl_SparseLayoutType_t)0,{0,0}}, 0};"),
            std::string::npos)
      << q.text;
  EXPECT_EQ(q.text.find("isDynamicDimensions"), std::string::npos);
}

TEST(TensorPrinter, IdsPrintAsReferencesToRegisteredTensorsWithAGraph) {
  dolvan::DolvanContext context("context_0");
  Vyl_Tensor_t registered[3] = {};
  dolvan::DolvanTensor* names[3];
  for (int i = 0; i < 3; ++i) {
    registered[i].version = 1;
    registered[i].v1.name = "r";
    names[i] = context.createTensorName();
    // Registration writes the assigned id into the tensor passed in. The three share the client
    // name "r" without a clash, because each draws a different id.
    ASSERT_EQ(context.registerTensor(registered[i], names[i]), 0u);
  }
  ASSERT_EQ(names[2]->varName, "context_0_tensor_2");
  // Read back rather than written as a number, since ids come from a counter shared by the whole
  // process.
  const std::uint32_t id = registered[2].v1.id;
  dolvan::DolvanGraph graph(&context, "context_0_g", "g");

  TestTensor v1;
  v1.id(id);
  EXPECT_NE(print(v1, &graph).text.find("Vyl_TensorV1_t t_v1 = {context_0_tensor_2.v1.id, "),
            std::string::npos);
  // The member in the reference follows the version of the tensor being printed, not that of the
  // registered one: this one is version 2, so it reads .v2.id although the tensor was registered
  // as version 1.
  TestTensor v2(2);
  v2.id(id);
  EXPECT_NE(print(v2, &graph).text.find("Vyl_TensorV2_t t_v2 = {context_0_tensor_2.v2.id, "),
            std::string::npos);
  // The same id without a graph has no context to be looked up in, so it stays a number. So does
  // an id that the graph's context does not know, such as 999 below.
  EXPECT_NE(print(v1).text.find("t_v1 = {" + std::to_string(id) + ", "), std::string::npos);
  TestTensor unregistered;
  unregistered.id(999);
  EXPECT_NE(print(unregistered, &graph).text.find("t_v1 = {999, "), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The checks, in the order version, quantization encoding, memory type, data type

TEST(TensorPrinterChecks, EachRefusalWithItsCodeAndMessages) {
  dolvan_test::captureLogs();
  Vyl_QuantizeParams_t badEncoding{};
  badEncoding.quantizationEncoding = 5;
  // An unsupported version logs two messages that differ by a colon, and both are expected, in
  // this order.
  const std::vector<std::string> version3 = {"Unsupported tensor version 3.\n",
                                             "Unsupported tensor version: 3.\n"};
  // Several cases break more than one check at once, and the code returned shows which check comes
  // first. The first case breaks all four and must answer for the version.
  const struct {
    const char* title;
    std::uint32_t version;
    Vyl_QuantizeParams_t* quantize;
    std::int32_t memType;
    std::uint32_t dataType;
    Vyl_ErrorHandle_t code;
    std::vector<std::string> messages;
  } cases[] = {
      {"version before encoding", 3, &badEncoding, 1, 0x0105, 1000, version3},
      {"version before data type", 3, nullptr, 0, 0x0105, 1000, version3},
      {"version 0",
       0,
       nullptr,
       0,
       0x0232,
       1000,
       {"Unsupported tensor version 0.\n", "Unsupported tensor version: 0.\n"}},
      {"encoding before memory type",
       1,
       &badEncoding,
       1,
       0x0105,
       1000,
       {"Unsupported quantization encoding: 5.\n"}},
      {"memory type before data type",
       2,
       nullptr,
       1,
       0x0105,
       6004,
       {"Failed to parse Vyl_Tensor_t, MemHandle is not supported."}},
      {"data type", 1, nullptr, 0, 0x0105, 7999, {"Invalid Vyl_DataType_t provided: 261"}},
  };
  for (const auto& c : cases) {
    TestTensor tensor(c.version);
    // The data gives the tensor a buffer pointer, without which the data type would not be checked
    // at all.
    tensor.memType(c.memType).dataType(c.dataType).data(8);
    if (c.quantize != nullptr) tensor.quantize(*c.quantize);
    RecordingBlock block;
    EXPECT_EQ(dolvan::printTensor(tensor.get(), "t", block, "fp", nullptr), c.code) << c.title;
    EXPECT_EQ(dolvan_test::takeLogTexts(), c.messages) << c.title;
  }
}

// The printer does not take back what it has written when it refuses, so a block that failed must
// be dropped by its caller and never committed.
TEST(TensorPrinterChecks, MemoryTypeIsRefusedAfterDimsAndQuantizeLines) {
  TestTensor tensor;
  tensor.memType(1).dims({2});
  const Printed p = print(tensor);
  EXPECT_EQ(p.result, 6004u);
  EXPECT_EQ(p.text, linesOf({"uint32_t t_dims[] = {2};", kUndefinedQuantize}));
}

// The version picks the v1 or v2 in the names and in the id reference. A registered tensor
// replaces the number with its variable name, and a NULL client name becomes the bare word NULL,
// without quotes.
TEST(TensorStrings, TextsOfBothVersions) {
  TestTensor v1;
  v1.id(3);
  const dolvan::TensorStrings s = dolvan::makeTensorStrings("t", v1.get(), nullptr);
  EXPECT_EQ(s.structVar, "t_v1");
  EXPECT_EQ(s.designator, ".v1 = t_v1");
  EXPECT_EQ(s.nameText, "\"in\"");
  EXPECT_EQ(s.idText, "3");
  const dolvan::DolvanTensor registered("context_1_tensor_0");
  TestTensor v2(2);
  v2.name(nullptr);
  const dolvan::TensorStrings r = dolvan::makeTensorStrings("u", v2.get(), &registered);
  EXPECT_EQ(r.structVar, "u_v2");
  EXPECT_EQ(r.designator, ".v2 = u_v2");
  EXPECT_EQ(r.nameText, "NULL");
  EXPECT_EQ(r.idText, "context_1_tensor_0.v2.id");
}

// ---------------------------------------------------------------------------------------------
// recordTensorCreate: the block and its data reach both files together, or nothing does

class RecordTensorCreateTest : public dolvan_test::TensorRecordingTest {};

TEST_F(RecordTensorCreateTest, BlockAndDataAreCommittedTogether) {
  // recordTensorCreate is called directly here, not through an entry function, so the test opens
  // the output first.
  openOutput();
  TestTensor tensor;
  tensor.dims({3}).dataType(0x0232).data(10);
  // Kind 1 records the graph call and kind 0 the context call; the third argument is the variable
  // passed to it as the owner.
  ASSERT_EQ(dolvan::recordTensorCreate("context_0_g_tensor_0", 1, "context_0_g", tensor.get()), 0u);
  const std::string text = blocks();
  EXPECT_NE(text.find("   static float context_0_g_tensor_0_data[3];\n"
                      "   fread(context_0_g_tensor_0_data, 4, 3, fp);\n"
                      "   Vyl_ClientBuffer_t context_0_g_tensor_0_clientBuf = "
                      "{(void*)context_0_g_tensor_0_data, 10};\n"),
            std::string::npos)
      << text;
  const std::string callLine =
      "   VALIDATE(error, interface.tensorCreateGraphTensor(context_0_g, "
      "&context_0_g_tensor_0));\n\n";
  ASSERT_GE(text.size(), callLine.size());
  EXPECT_EQ(text.substr(text.size() - callLine.size()), callLine);
  // The 10 bytes fill 3 floats of 4 bytes, so the file gets 12 bytes, the last 2 of them zero.
  EXPECT_EQ(data(), dolvan_test::bytesOf(tensor.bytes()) + std::string(2, '\0'));
}

// Kind 2 returns the same 7999 as an unsupported data type, so the empty log is what tells the two
// apart. The tensor is valid for the first call, which leaves the kind as the sole reason to
// refuse.
TEST_F(RecordTensorCreateTest, UnknownKindAndPrinterFailuresWriteNothing) {
  openOutput();
  TestTensor tensor;
  tensor.data(8);
  EXPECT_EQ(dolvan::recordTensorCreate("t", 2, "context_0", tensor.get()), 7999u);
  EXPECT_TRUE(logs().empty());  // the unknown kind logs nothing
  tensor.memType(1);
  EXPECT_EQ(dolvan::recordTensorCreate("t", 0, "context_0", tensor.get()), 6004u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(data(), "");
}

TEST_F(RecordTensorCreateTest, FailedDataAppendLeavesBothFilesAsBefore) {
  // /dev/full can be opened but refuses writes as if the disk were full. The link must be there
  // before the output is opened. The data file is not compared afterwards, since reading this
  // device gives endless zero bytes.
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  openOutput();
  TestTensor tensor;
  tensor.data(16);
  EXPECT_EQ(dolvan::recordTensorCreate("t", 0, "context_0", tensor.get()), 5999u);
  EXPECT_EQ(blocks(), "");
}

TEST_F(RecordTensorCreateTest, FailedTextWriteLeavesBothFilesAsBefore) {
  openOutput();
  TestTensor small;
  small.data(4);
  // One recording that lands first, so that the failure has earlier contents to preserve in both
  // files.
  ASSERT_EQ(dolvan::recordTensorCreate("a", 0, "context_0", small.get()), 0u);
  const std::string before = blocks();
  const std::string dataBefore = data();
  {
    // Leaves 100 bytes of room after the header and the first block. The 400-character name makes
    // the second block too long for it, while the few bytes of data fit easily, so the text write
    // is what fails and the data must be undone with it.
    dolvan_test::FileSizeLimit limit(header_.size() + before.size() + 100);
    const std::string longName(400, 'x');
    TestTensor tensor;
    tensor.name(longName.c_str()).data(4);
    EXPECT_EQ(dolvan::recordTensorCreate("b", 0, "context_0", tensor.get()), 5999u);
  }
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(data(), dataBefore);
}

}  // namespace
