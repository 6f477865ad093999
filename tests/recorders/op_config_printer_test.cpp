// printOpConfig and printParam: the worked example, every scalar type (the brain float as its bit
// pattern), tensor parameters, inputs and outputs with their data runs, NULL arrays with counts,
// and the refusals in the order parameters, inputs, outputs, version.
#include "recorders/op_config_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/entries/interface_table.h"
#include "recorders/recorder_pattern.h"
#include "tests/core/scratch_names.h"
#include "tests/recorders/tensor_test_support.h"

namespace {

using dolvan::RecordingBlock;
using dolvan_test::linesOf;
using dolvan_test::runBytes;
using dolvan_test::TestTensor;

// Value-initialised, so the value member reads as zero until a test sets it, and `dataType` is
// stored unchecked, which lets refusal tests pass codes the printer rejects. The name is kept as a
// pointer, not copied; the callers here pass literals or NULL.
Vyl_Param_t scalarParam(const char* name, std::uint32_t dataType) {
  Vyl_Param_t p{};
  p.paramType = VYL_PARAMTYPE_SCALAR;
  p.name = name;
  p.scalarParam.dataType = dataType;
  return p;
}

// Gives a version 1 config with zero counts and NULL arrays, because the struct is
// value-initialised. Tests then fill in the counts and array pointers they need, and may overwrite
// `version` to provoke a refusal.
Vyl_OpConfig_t opConfig(const char* name, const char* package, const char* type) {
  Vyl_OpConfig_t op{};
  op.version = 1;
  op.v1.name = name;
  op.v1.packageName = package;
  op.v1.typeName = type;
  return op;
}

// Result, program text and data bytes of one print, copied out because the block they come from
// ends with the helper. Text and data are filled in on a refusal too, so a test can check what was
// written before the printer gave up.
struct Printed {
  Vyl_ErrorHandle_t result;
  std::string text;
  std::string data;
};

// `var` is the prefix of the declared names: "conv_0" leads to conv_0_params, conv_0_v1 and so on.
// The block is new on each call, so text and data hold this print alone. `names` must stay in
// scope until the print is done.
Printed printOp(const Vyl_OpConfig_t& op, const char* var = "conv_0") {
  const dolvan_test::ScratchNames names;  // every print names its lines afresh
  RecordingBlock block;
  const Vyl_ErrorHandle_t result = dolvan::printOpConfig(op, var, block, nullptr);
  return {result, block.writer().text(), runBytes(block.dataRuns())};
}

// Prints a single parameter without the surrounding op, so the text has no array or op config
// lines. The prefix is fixed to "p", which is why expected lines name p and p_scalar.
Printed printOne(const Vyl_Param_t& param) {
  const dolvan_test::ScratchNames names;
  RecordingBlock block;
  const Vyl_ErrorHandle_t result = dolvan::printParam(param, "p", block, nullptr);
  return {result, block.writer().text(), runBytes(block.dataRuns())};
}

// Type codes go in as hex and come out in decimal: 0x0132 is 256 + 48 + 2 = 306. The empty line
// closes the one parameter's declarations, ahead of the array that lists it. Inputs and outputs
// were left NULL, so they become NULL pointers with count 0.
TEST(OpConfigPrinter, WorkedExample) {
  Vyl_Param_t stride = scalarParam("stride", 0x0132);
  stride.scalarParam.uint32Value = 2;
  Vyl_OpConfig_t op = opConfig("conv", "pkg", "Conv2d");
  op.v1.numOfParams = 1;
  op.v1.params = &stride;
  const Printed p = printOp(op);
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(
      p.text,
      linesOf({"Vyl_Scalar_t conv_0_param_0_scalar = {(Vyl_DataType_t)306, .uint32Value = 2};",
               "Vyl_Param_t conv_0_param_0 = {(Vyl_ParamType_t)0, \"stride\", "
               ".scalarParam = conv_0_param_0_scalar};",
               "", "Vyl_Param_t conv_0_params[] = {conv_0_param_0};",
               "Vyl_Tensor_t* conv_0_inputs = NULL;", "Vyl_Tensor_t* conv_0_outputs = NULL;",
               "Vyl_OpConfigV1_t conv_0_v1 = {\"conv\", \"pkg\", \"Conv2d\", 1, conv_0_params, "
               "0, conv_0_inputs, 0, conv_0_outputs};",
               "Vyl_OpConfig_t conv_0 = {(Vyl_OpConfigVersion_t)1, .v1 = conv_0_v1};"}));
}

// Covers edge values of the scalar types. Floats are printed with enough digits to read back the
// same value, so 0.1f gives 0.100000001. For the bit pattern 0x4049, exponent 128 gives a factor
// of 2 and fraction 73/128 gives 1.5703125, hence 3.140625. A bool of 255 stays 255 and isn't
// reduced to 1.
TEST(OpConfigPrinter, ScalarValueTexts) {
  const struct {
    std::uint32_t code;
    // A plain function pointer is enough because the lambdas capture nothing. Each one writes the
    // union member that belongs to its code; 0x0216 and 0x0232 both use floatValue.
    void (*set)(Vyl_Scalar_t&);
    const char* text;
  } cases[] = {
      {0x0008, [](Vyl_Scalar_t& s) { s.int8Value = -1; }, "(Vyl_DataType_t)8, .int8Value = -1"},
      {0x0016, [](Vyl_Scalar_t& s) { s.int16Value = -32768; },
       "(Vyl_DataType_t)22, .int16Value = -32768"},
      {0x0032, [](Vyl_Scalar_t& s) { s.int32Value = -2147483647 - 1; },
       "(Vyl_DataType_t)50, .int32Value = -2147483648"},
      {0x0108, [](Vyl_Scalar_t& s) { s.uint8Value = 255; },
       "(Vyl_DataType_t)264, .uint8Value = 255"},
      {0x0116, [](Vyl_Scalar_t& s) { s.uint16Value = 65535; },
       "(Vyl_DataType_t)278, .uint16Value = 65535"},
      {0x0132, [](Vyl_Scalar_t& s) { s.uint32Value = 4294967295u; },
       "(Vyl_DataType_t)306, .uint32Value = 4294967295"},
      {0x0216, [](Vyl_Scalar_t& s) { s.floatValue = 1.5f; },
       "(Vyl_DataType_t)534, .floatValue = 1.5"},
      {0x0232, [](Vyl_Scalar_t& s) { s.floatValue = 0.1f; },
       "(Vyl_DataType_t)562, .floatValue = 0.100000001"},
      {0x0232, [](Vyl_Scalar_t& s) { s.floatValue = std::numeric_limits<float>::quiet_NaN(); },
       "(Vyl_DataType_t)562, .floatValue = NAN"},
      {0x0232, [](Vyl_Scalar_t& s) { s.floatValue = -std::numeric_limits<float>::infinity(); },
       "(Vyl_DataType_t)562, .floatValue = -INFINITY"},
      // The member holds the bit pattern, so the bits are written, the value beside them.
      {0x0226, [](Vyl_Scalar_t& s) { s.bfloat16Value = 0x3F80; },
       "(Vyl_DataType_t)550, .bfloat16Value = 0x3F80 /* 1 */"},
      {0x0226, [](Vyl_Scalar_t& s) { s.bfloat16Value = 0x4049; },
       "(Vyl_DataType_t)550, .bfloat16Value = 0x4049 /* 3.140625 */"},
      {0x0226, [](Vyl_Scalar_t& s) { s.bfloat16Value = 0x000A; },
       "(Vyl_DataType_t)550, .bfloat16Value = 0x000A /* 9.18354962e-40 */"},
      {0x0226, [](Vyl_Scalar_t& s) { s.bfloat16Value = 0xFF80; },
       "(Vyl_DataType_t)550, .bfloat16Value = 0xFF80 /* -INFINITY */"},
      {0x0508, [](Vyl_Scalar_t& s) { s.bool8Value = 1; }, "(Vyl_DataType_t)1288, .bool8Value = 1"},
      {0x0508, [](Vyl_Scalar_t& s) { s.bool8Value = 255; },
       "(Vyl_DataType_t)1288, .bool8Value = 255"},
      {0x0608, [](Vyl_Scalar_t& s) { s.stringValue = "relu"; },
       "(Vyl_DataType_t)1544, .stringValue = \"relu\""},
      {0x0608, [](Vyl_Scalar_t& s) { s.stringValue = "say \"hi\"?\\"; },
       "(Vyl_DataType_t)1544, .stringValue = \"say \\\"hi\\\"\\?\\\\\""},
      {0x0608, [](Vyl_Scalar_t& s) { s.stringValue = nullptr; },
       "(Vyl_DataType_t)1544, .stringValue = NULL"},
  };
  for (const auto& c : cases) {
    // The NULL name also checks that a missing name is printed as the bare word NULL, without
    // quotes, in the parameter line.
    Vyl_Param_t param = scalarParam(nullptr, c.code);
    c.set(param.scalarParam);
    const Printed p = printOne(param);
    // A refusal ends the whole test here, while a wrong text below is reported and the loop goes
    // on. The expected text labels the failure, since the cases have no titles.
    ASSERT_EQ(p.result, 0u) << c.text;
    EXPECT_EQ(p.text,
              linesOf({std::string("Vyl_Scalar_t p_scalar = {") + c.text + "};",
                       "Vyl_Param_t p = {(Vyl_ParamType_t)0, NULL, .scalarParam = p_scalar};"}));
  }
}

// Array lengths count elements, while the client buffer keeps bytes: 4 bytes of 0x0116 become a
// uint16_t array of 2, read as 2 items of size 2, with buffer size 4. The 3 bytes of 0x0108 become
// 3 items of size 1. The output has no data, so it gets a NULL buffer and neither an array nor an
// fread.
TEST(OpConfigPrinter, TensorParameterInputsAndOutputsWithTheirData) {
  TestTensor weight;
  weight.name("w").dataType(0x0108).data(3);
  // The second element starts zeroed and is turned into a tensor parameter below, so one array
  // mixes both kinds and shows that numbering runs across them: op_param_0, then op_param_1.
  Vyl_Param_t params[2] = {scalarParam("axis", 0x0032), {}};
  params[0].scalarParam.int32Value = -1;
  params[1].paramType = VYL_PARAMTYPE_TENSOR;
  params[1].name = "weight";
  // A struct assignment copies pointers and not what they point to, so `weight` has to outlive the
  // print. The same goes for `in` and `out` in the arrays below.
  params[1].tensorParam = weight.get();
  TestTensor in;
  // No name is set here; the "in" in the expected text is the default of TestTensor.
  in.dataType(0x0116).data(4);
  TestTensor out;
  out.name("out");
  Vyl_Tensor_t inputs[1] = {in.get()};
  Vyl_Tensor_t outputs[1] = {out.get()};
  Vyl_OpConfig_t op = opConfig(nullptr, nullptr, "Add");
  op.v1.numOfParams = 2;
  op.v1.params = params;
  op.v1.numOfInputs = 1;
  op.v1.inputTensors = inputs;
  op.v1.numOfOutputs = 1;
  op.v1.outputTensors = outputs;
  const Printed p = printOp(op, "op");
  ASSERT_EQ(p.result, 0u);
  // The end of the quantizeParams line, shared by the three tensors because none of them sets a
  // quantization.
  const char* q =
      "(Vyl_Definition_t)2147483647, (Vyl_QuantizationEncoding_t)2147483647, "
      ".scaleOffsetEncoding = {0.0, 0}};";
  EXPECT_EQ(
      p.text,
      linesOf(
          {"Vyl_Scalar_t op_param_0_scalar = {(Vyl_DataType_t)50, .int32Value = -1};",
           "Vyl_Param_t op_param_0 = {(Vyl_ParamType_t)0, \"axis\", .scalarParam = "
           "op_param_0_scalar};",
           "",
           std::string("Vyl_QuantizeParams_t op_param_1_tensor_quantizeParams = {") + q,
           "static uint8_t op_param_1_tensor_data[3];",
           "fread(op_param_1_tensor_data, 1, 3, fp);",
           "Vyl_ClientBuffer_t op_param_1_tensor_clientBuf = {(void*)op_param_1_tensor_data, 3};",
           "Vyl_TensorV1_t op_param_1_tensor_v1 = {0, \"w\", (Vyl_TensorType_t)0, 0, "
           "(Vyl_DataType_t)264, op_param_1_tensor_quantizeParams, 0, NULL, "
           "(Vyl_TensorMemType_t)0, op_param_1_tensor_clientBuf};",
           "Vyl_Tensor_t op_param_1_tensor = {(Vyl_TensorVersion_t)1, .v1 = op_param_1_tensor_v1};",
           "Vyl_Param_t op_param_1 = {(Vyl_ParamType_t)1, \"weight\", .tensorParam = "
           "op_param_1_tensor};",
           "",
           "Vyl_Param_t op_params[] = {op_param_0, op_param_1};",
           std::string("Vyl_QuantizeParams_t op_input_0_quantizeParams = {") + q,
           "static uint16_t op_input_0_data[2];",
           "fread(op_input_0_data, 2, 2, fp);",
           "Vyl_ClientBuffer_t op_input_0_clientBuf = {(void*)op_input_0_data, 4};",
           "Vyl_TensorV1_t op_input_0_v1 = {0, \"in\", (Vyl_TensorType_t)0, 0, "
           "(Vyl_DataType_t)278, op_input_0_quantizeParams, 0, NULL, (Vyl_TensorMemType_t)0, "
           "op_input_0_clientBuf};",
           "Vyl_Tensor_t op_input_0 = {(Vyl_TensorVersion_t)1, .v1 = op_input_0_v1};",
           "",
           "Vyl_Tensor_t op_inputs[] = {op_input_0};",
           std::string("Vyl_QuantizeParams_t op_output_0_quantizeParams = {") + q,
           "Vyl_ClientBuffer_t op_output_0_clientBuf = {NULL, 0};",
           "Vyl_TensorV1_t op_output_0_v1 = {0, \"out\", (Vyl_TensorType_t)0, 0, "
           "(Vyl_DataType_t)562, op_output_0_quantizeParams, 0, NULL, (Vyl_TensorMemType_t)0, "
           "op_output_0_clientBuf};",
           "Vyl_Tensor_t op_output_0 = {(Vyl_TensorVersion_t)1, .v1 = op_output_0_v1};",
           "",
           "Vyl_Tensor_t op_outputs[] = {op_output_0};",
           "Vyl_OpConfigV1_t op_v1 = {NULL, NULL, \"Add\", 2, op_params, 1, op_inputs, 1, "
           "op_outputs};",
           "Vyl_OpConfig_t op = {(Vyl_OpConfigVersion_t)1, .v1 = op_v1};"}));
  // Data in print order: the tensor parameter, then the input.
  EXPECT_EQ(p.data, dolvan_test::bytesOf(weight.bytes()) + dolvan_test::bytesOf(in.bytes()));
}

// The pointer, not the count, decides between the two forms. NULL with count 3 gives a NULL
// pointer declaration and still writes the 3 into the op config; a set pointer with count 0 gives
// an empty array.
TEST(OpConfigPrinter, NullArraysKeepTheirCountsAndSetEmptyArraysAreEmpty) {
  Vyl_OpConfig_t op = opConfig("n", "p", "t");
  op.v1.numOfParams = 3;
  op.v1.numOfInputs = 2;
  op.v1.numOfOutputs = 1;
  Printed p = printOp(op, "o");
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(p.text, linesOf({"Vyl_Param_t* o_params = NULL;", "Vyl_Tensor_t* o_inputs = NULL;",
                             "Vyl_Tensor_t* o_outputs = NULL;",
                             "Vyl_OpConfigV1_t o_v1 = {\"n\", \"p\", \"t\", 3, o_params, 2, "
                             "o_inputs, 1, o_outputs};",
                             "Vyl_OpConfig_t o = {(Vyl_OpConfigVersion_t)1, .v1 = o_v1};"}));

  // Placeholders that exist just to make the array pointers non-NULL. With the counts left at 0,
  // no element of them shows up in the text.
  Vyl_Param_t unused{};
  Vyl_Tensor_t unusedTensor{};
  Vyl_OpConfig_t empty = opConfig(nullptr, nullptr, nullptr);
  empty.v1.params = &unused;
  empty.v1.inputTensors = &unusedTensor;
  empty.v1.outputTensors = &unusedTensor;
  p = printOp(empty, "e");
  ASSERT_EQ(p.result, 0u);
  EXPECT_EQ(p.text, linesOf({"Vyl_Param_t e_params[] = {};", "Vyl_Tensor_t e_inputs[] = {};",
                             "Vyl_Tensor_t e_outputs[] = {};",
                             "Vyl_OpConfigV1_t e_v1 = {NULL, NULL, NULL, 0, e_params, 0, "
                             "e_inputs, 0, e_outputs};",
                             "Vyl_OpConfig_t e = {(Vyl_OpConfigVersion_t)1, .v1 = e_v1};"}));
}

// Where a case holds two bad parts, its code and its single message show which one was met first,
// and that printing stopped there. The code depends on the place too: a bad data type gives 4004
// in a scalar parameter but 7999 in a tensor.
TEST(OpConfigPrinterChecks, RefusalsInOrderWithTheirCodes) {
  // Has to come before the first print, so that the messages compared in the loop are collected.
  dolvan_test::captureLogs();
  TestTensor memHandle;
  memHandle.memType(1);
  TestTensor badType;
  // 0x0105 is 261 in decimal, the number the message shows. In the same way 0x0064 below appears
  // as 100.
  badType.dataType(0x0105).data(4);
  TestTensor fine;

  Vyl_Param_t good = scalarParam("ok", 0x0008);
  // A copy of the valid parameter with just the kind changed, so the refusal can't come from its
  // name or scalar type.
  Vyl_Param_t type2 = good;
  type2.paramType = 2;
  Vyl_Param_t int64 = scalarParam("big", 0x0064);
  Vyl_Param_t tensorMem{};
  tensorMem.paramType = VYL_PARAMTYPE_TENSOR;
  tensorMem.tensorParam = memHandle.get();

  // Holds the parameter and tensor structs by value, but the pointers inside still lead to the
  // TestTensor objects above, which therefore must live until the loop ends.
  struct Case {
    const char* title;
    std::vector<Vyl_Param_t> params;
    std::vector<Vyl_Tensor_t> inputs;
    std::vector<Vyl_Tensor_t> outputs;
    std::uint32_t version;
    Vyl_ErrorHandle_t code;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"parameter type 2",
       {good, type2},
       {},
       {},
       1,
       4004,
       {"Invalid Vyl_ParamType_t provided: 2\n"}},
      {"64-bit scalar", {int64}, {}, {}, 1, 4004, {"Invalid Vyl_DataType_t provided: 100"}},
      {"tensor parameter with a mem handle",
       {tensorMem},
       {},
       {},
       1,
       6004,
       {"Failed to parse Vyl_Tensor_t, MemHandle is not supported."}},
      {"parameters before inputs",
       {type2},
       {badType.get()},
       {},
       1,
       4004,
       {"Invalid Vyl_ParamType_t provided: 2\n"}},
      {"inputs before outputs",
       {good},
       {badType.get()},
       {memHandle.get()},
       1,
       7999,
       {"Invalid Vyl_DataType_t provided: 261"}},
      {"outputs before version",
       {},
       {fine.get()},
       {memHandle.get()},
       1,
       6004,
       {"Failed to parse Vyl_Tensor_t, MemHandle is not supported."}},
  };
  // Working copies for this round; `op` points into them, so they must last until printOp returns.
  for (const Case& c : cases) {
    std::vector<Vyl_Param_t> params = c.params;
    std::vector<Vyl_Tensor_t> inputs = c.inputs;
    std::vector<Vyl_Tensor_t> outputs = c.outputs;
    Vyl_OpConfig_t op = opConfig("n", "p", "t");
    op.version = c.version;
    op.v1.numOfParams = static_cast<std::uint32_t>(params.size());
    // The NULL is chosen explicitly because data() of an empty vector may or may not be null, and
    // the printer treats a set pointer differently from NULL even with count 0.
    op.v1.params = params.empty() ? nullptr : params.data();
    op.v1.numOfInputs = static_cast<std::uint32_t>(inputs.size());
    op.v1.inputTensors = inputs.empty() ? nullptr : inputs.data();
    op.v1.numOfOutputs = static_cast<std::uint32_t>(outputs.size());
    op.v1.outputTensors = outputs.empty() ? nullptr : outputs.data();
    EXPECT_EQ(printOp(op).result, c.code) << c.title;
    // Must follow the print of the same case. Comparing the whole list also catches an extra
    // message, such as one from a second bad part that should not have been reached.
    EXPECT_EQ(dolvan_test::takeLogTexts(), c.messages) << c.title;
  }
}

// The v1 part is filled with a valid parameter and an input with data, yet the three arrays are
// declared NULL. So a config of another version doesn't have its arrays read as v1, and the op
// config lines themselves are left out.
TEST(OpConfigPrinterChecks, VersionTwoIsRefusedAfterOnlyTheNullDeclarations) {
  dolvan_test::captureLogs();
  TestTensor in;
  in.data(4);
  Vyl_Tensor_t inputs[1] = {in.get()};
  Vyl_Param_t good = scalarParam("ok", 0x0008);
  Vyl_OpConfig_t op = opConfig("n", "p", "t");
  op.version = 2;
  op.v1.numOfParams = 1;
  op.v1.params = &good;
  op.v1.numOfInputs = 1;
  op.v1.inputTensors = inputs;
  const Printed p = printOp(op, "o");
  EXPECT_EQ(p.result, 1000u);
  EXPECT_EQ(p.text, linesOf({"Vyl_Param_t* o_params = NULL;", "Vyl_Tensor_t* o_inputs = NULL;",
                             "Vyl_Tensor_t* o_outputs = NULL;"}));
  EXPECT_EQ(p.data, "");  // no tensor was printed
  EXPECT_EQ(dolvan_test::takeLogTexts(),
            std::vector<std::string>{"Unsupported opconfig version: 2.\n"});
}

// Through a real call (backendValidateOpConfig, backend handle 0): every refusal of the printers
// reaches neither file, and a valid op config after them still lands with its data.
class OpConfigRecordingTest : public dolvan_test::TensorRecordingTest {};

// Here the check is on the output files and not on a block in memory: a refused call must drop
// what its printers had already produced. The tensors carry 8 bytes each, so a leaked data run
// would show up in the data file.
TEST_F(OpConfigRecordingTest, RefusedOpConfigsWriteNothingToEitherFile) {
  openOutput();
  const VYL_INTERFACE_VER_TYPE& api = dolvan::dolvanInterfaceTable();
  TestTensor memHandle;
  memHandle.memType(1).data(8);
  TestTensor badType;
  badType.dataType(0x0105).data(8);
  TestTensor badEncoding;
  // The tensor is valid apart from encoding 5, which makes the quantization the cause of the 1000.
  // The version case below expects the same code for a different reason.
  Vyl_QuantizeParams_t encoding5{};
  encoding5.quantizationEncoding = 5;
  badEncoding.quantize(encoding5).data(8);
  TestTensor withData;
  withData.data(8);
  // The scalar type is a valid one, so the parameter kind set on the next line is the sole reason
  // for the refusal.
  Vyl_Param_t type2 = scalarParam("bad", 0x0008);
  type2.paramType = 2;

  const struct {
    const char* title;
    Vyl_Tensor_t* input;
    Vyl_Param_t* param;
    std::uint32_t version;
    Vyl_ErrorHandle_t code;
  } cases[] = {
      {"parameter type", &withData.get(), &type2, 1, 4004},
      {"quantization encoding", &badEncoding.get(), nullptr, 1, 1000},
      {"memory type", &memHandle.get(), nullptr, 1, 6004},
      {"data type", &badType.get(), nullptr, 1, 7999},
      {"version", &withData.get(), nullptr, 2, 1000},
  };
  for (const auto& c : cases) {
    Vyl_OpConfig_t op = opConfig("n", "p", "t");
    op.version = c.version;
    op.v1.numOfInputs = 1;
    op.v1.inputTensors = c.input;
    // The count follows the pointer, so cases without a parameter pass NULL with 0.
    op.v1.numOfParams = c.param != nullptr ? 1 : 0;
    op.v1.params = c.param;
    EXPECT_EQ(api.backendValidateOpConfig(nullptr, op), c.code) << c.title;
    // The output stays open across the cases, so these two checks also cover what earlier refusals
    // might have left behind.
    EXPECT_EQ(blocks(), "") << c.title;
    EXPECT_EQ(data(), "") << c.title;
  }

  // Uses the tensor that was already part of two refused calls, to show that those calls don't
  // keep its data from being written now.
  Vyl_OpConfig_t good = opConfig("n", "p", "t");
  good.v1.numOfInputs = 1;
  good.v1.inputTensors = &withData.get();
  ASSERT_EQ(api.backendValidateOpConfig(nullptr, good), 0u);
  // Searches for the start of the call alone, so the test doesn't depend on the name given to the
  // op config variable. The NULL is the backend handle passed as nullptr.
  EXPECT_NE(blocks().find("VALIDATE(error, interface.backendValidateOpConfig(NULL, "),
            std::string::npos);
  // An exact comparison: the file holds this tensor's bytes once, with nothing from the refused
  // calls ahead of them. Stray bytes would shift what later fread calls of the program receive.
  EXPECT_EQ(data(), dolvan_test::bytesOf(withData.bytes()));
}

}  // namespace
