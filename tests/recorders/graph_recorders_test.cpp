// The graph recorders, reached through the graph entries: the blocks of every member byte for
// byte, configuration lists and the custom-configuration policy, op variable names, execute
// numbering with NULL arrays and tensor failures, id references to registered tensors, the
// handle declaration of retrieve and subgraphs, and the write-failure code of each recorder.
#include "recorders/graph_recorders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "recorders/op_config_printer.h"
#include "recorders/tensor_printer.h"
#include "tests/core/scratch_names.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"

namespace {

using dolvan_test::apiHandle;
using dolvan_test::blockOf;
using dolvan_test::GraphConfigs;
using dolvan_test::table;
using dolvan_test::TestTensor;

// Expected when a custom configuration with a non-NULL pointer arrives and no backend ID is
// configured. The recording goes on without that entry, so this text comes with return code 0,
// unlike the refusals tested further down.
const char kCustomWarning[] =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";

// Adds one helper for building expected text with the tensor printer itself. Tests that use it
// prove that a recorder passes the right names, order and graph to the printer; the printer's own
// format is not pinned here.
class GraphRecorders : public dolvan_test::GraphRecordingTest {
 protected:
  // The lines that the tensor printer writes for `tensor` under `name` with the graph's
  // references, and the data it adds.
  std::string tensorLines(Vyl_GraphHandle_t graph, const Vyl_Tensor_t& tensor,
                          const std::string& name, std::string* data = nullptr) {
    const dolvan_test::ScratchNames names;  // off the record: the recording draws them again
    // A private block collects the lines, so nothing reaches the output files. Passing the graph's
    // record is what lets a registered tensor id print as a reference instead of a number.
    dolvan::RecordingBlock block;
    EXPECT_EQ(dolvan::printTensor(tensor, name, block, "fp", record(graph).get()), 0u);
    // Appended, not assigned: a caller that passes the same string for several tensors gets their
    // bytes in call order, which is the order the recording has to keep.
    if (data != nullptr) *data += dolvan_test::runBytes(block.dataRuns());
    return block.writer().text();
  }
};

// ---------------------------------------------------------------------------------------------
// graphCreate and graphSetConfig

TEST_F(GraphRecorders, CreateWithOnePriorityConfiguration) {
  // Each kind of name has its own counter, so the first priority and the first array both end in
  // _0. The handle variable has to be declared before the call line, which takes its address.
  GraphConfigs configs;
  configs.priority(2);
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context_, "net", configs.get(), &graph), 0u);
  EXPECT_NE(graph, nullptr);
  // The whole text is spelled out instead of using blockOf, which pins the three-space
  // indentation, the empty line after the configuration and the empty line that closes the block.
  EXPECT_EQ(newBlocks(),
            "   VylGraph_Config_t context_0_net_priority_0 = {VYL_GRAPH_CONFIG_OPTION_PRIORITY, "
            ".priority=(Vyl_Priority_t)2};\n"
            "\n"
            "   const VylGraph_Config_t* context_0_net_config_0[] = {&context_0_net_priority_0, "
            "NULL};\n"
            "   Vyl_GraphHandle_t context_0_net;\n"
            "   VALIDATE(error, interface.graphCreate(context_0, \"net\", context_0_net_config_0, "
            "&context_0_net));\n"
            "\n");
  EXPECT_TRUE(record(graph)->isHandleDeclared());
}

// A list pointer of NULL and a list holding no configuration both become an array with just the
// terminator. Both arrays end in config_0 because the counter belongs to the graph: drawing a name
// for "a" does not advance the one for "b".
TEST_F(GraphRecorders, NullListAndEmptyListGiveTheSameArray) {
  GraphConfigs empty;
  Vyl_GraphHandle_t a = nullptr;
  Vyl_GraphHandle_t b = nullptr;
  ASSERT_EQ(table().graphCreate(context_, "a", nullptr, &a), 0u);
  ASSERT_EQ(table().graphCreate(context_, "b", empty.get(), &b), 0u);
  EXPECT_EQ(
      newBlocks(),
      blockOf({"const VylGraph_Config_t* context_0_a_config_0[] = {NULL};",
               "Vyl_GraphHandle_t context_0_a;",
               "VALIDATE(error, interface.graphCreate(context_0, \"a\", context_0_a_config_0, "
               "&context_0_a));"}) +
          blockOf({"const VylGraph_Config_t* context_0_b_config_0[] = {NULL};",
                   "Vyl_GraphHandle_t context_0_b;",
                   "VALIDATE(error, interface.graphCreate(context_0, \"b\", "
                   "context_0_b_config_0, &context_0_b));"}));
}

// The same name takes two forms. In the call, the quotes and the newline are escaped so that the
// generated literal yields the client's string again. In the variable, the space and opening quote
// together become one underscore, while the closing quote and newline leave nothing, giving
// my_net.
TEST_F(GraphRecorders, GraphNamesAreEscapedInTheCallAndIdentifiedInTheVariable) {
  Vyl_GraphHandle_t graph = newGraph("my \"net\"\n");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(newBlocks(), blockOf({"const VylGraph_Config_t* context_0_my_net_config_0[] = {NULL};",
                                  "Vyl_GraphHandle_t context_0_my_net;",
                                  "VALIDATE(error, interface.graphCreate(context_0, "
                                  "\"my \\\"net\\\"\\n\", context_0_my_net_config_0, "
                                  "&context_0_my_net));"}));
}

// The four entries draw priority_0, customConfig_0, nothing, and priority_1. A NULL custom pointer
// is printable and kept, whereas a non-NULL one is dropped with a warning. The array names the
// three survivors in list order and is config_1, because graphCreate already drew config_0.
TEST_F(GraphRecorders, SetConfigPrintsEveryKindWithAnEmptyLineAfterEach) {
  Vyl_GraphHandle_t graph = newGraph("net");
  // Leaves the block of graphCreate out of the comparison; newBlocks() then returns just what was
  // recorded after this point.
  mark();
  GraphConfigs configs;
  int custom = 0;
  configs.priority(-3).custom(nullptr).custom(&custom).priority(7);
  ASSERT_EQ(table().graphSetConfig(graph, configs.get()), 0u);
  EXPECT_EQ(newBlocks(),
            blockOf({"VylGraph_Config_t context_0_net_priority_0 = "
                     "{VYL_GRAPH_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)-3};",
                     "",
                     "VylGraph_Config_t context_0_net_customConfig_0 = "
                     "{VYL_GRAPH_CONFIG_OPTION_CUSTOM, .customConfig=NULL};",
                     "",
                     "",  // the dropped custom configuration leaves its empty line alone
                     "VylGraph_Config_t context_0_net_priority_1 = "
                     "{VYL_GRAPH_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)7};",
                     "",
                     "const VylGraph_Config_t* context_0_net_config_1[] = "
                     "{&context_0_net_priority_0, &context_0_net_customConfig_0, "
                     "&context_0_net_priority_1, NULL};",
                     "VALIDATE(error, interface.graphSetConfig(context_0_net, "
                     "context_0_net_config_1));"}));
  // Searched for rather than compared with the full log, so other messages do not matter to this
  // test.
  EXPECT_TRUE(dolvan_test::containsText(logs(), kCustomWarning));
}

// A custom pointer with a backend ID configured is refused with 6000 and nothing is written; the
// message names the ID unless it is this library's own.
template <std::uint32_t BackendId>
class GraphRecordersWithBackendId : public GraphRecorders {
 protected:
  // GoogleTest constructs the fixture before it runs SetUp, so the ID is already stored when the
  // set-up code runs. As the ID is a template argument, each value gets a fixture type of its own,
  // and that type serves as the test suite name.
  GraphRecordersWithBackendId() { backendId_ = BackendId; }

  // Runs the same list through graphSetConfig and graphCreate and expects the same message from
  // each, one per call. The printable priority stands before the custom entry, so the empty output
  // shows that text already formatted is thrown away when a later entry is refused.
  void expectCustomConfigurationRefused(const char* message) {
    Vyl_GraphHandle_t graph = newGraph("net");
    mark();
    // Just the address is used, as a pointer that is not NULL; the value plays no part.
    int custom = 0;
    GraphConfigs configs;
    configs.priority(1).custom(&custom);
    EXPECT_EQ(table().graphSetConfig(graph, configs.get()), 6000u);
    // Starts as a value that is not 0, so that the check below can tell a cleared out-pointer from
    // an untouched one.
    Vyl_GraphHandle_t other = apiHandle<Vyl_GraphHandle_t>(42);
    EXPECT_EQ(table().graphCreate(context_, "other", configs.get(), &other), 6000u);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(newBlocks(), "");
    EXPECT_EQ(logs(), (std::vector<std::string>{message, message}));
    // A NULL custom pointer is still printed.
    GraphConfigs nullCustom;
    nullCustom.custom(nullptr);
    // The refusal hangs on the pointer, not on the option: with an ID configured, a custom entry
    // holding NULL is still recorded and answers 0.
    EXPECT_EQ(table().graphSetConfig(graph, nullCustom.get()), 0u);
  }
};
using GraphRecordersWithDolvanId = GraphRecordersWithBackendId<2>;
using GraphRecordersWithOtherId = GraphRecordersWithBackendId<7>;

TEST_F(GraphRecordersWithDolvanId, CustomConfigurationIsRefused) {
  expectCustomConfigurationRefused(
      "Dolvan backend ID was provided and a custom config was passed to VylBackend_Initialize(). "
      "Dolvan does not support custom configs.");
}

TEST_F(GraphRecordersWithOtherId, CustomConfigurationIsRefused) {
  // The 7 at the end is the fixture's template argument, put into the message as a number.
  expectCustomConfigurationRefused("Unknown or unsupported backend ID provided: 7");
}

// An unknown option ends the recording with 6000; the names drawn before it stay used up.
TEST_F(GraphRecorders, UnknownOptionRefusesTheListAfterDrawingEarlierNames) {
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  GraphConfigs bad;
  // The valid entry must come first: it draws priority_0 before option 7 stops the list, and that
  // is why the good list further down starts at priority_1.
  bad.priority(1).option(7);
  EXPECT_EQ(table().graphSetConfig(graph, bad.get()), 6000u);
  EXPECT_EQ(newBlocks(), "");
  EXPECT_TRUE(dolvan_test::containsText(logs(), "Unknown config option provided: 7"));
  GraphConfigs good;
  good.priority(1);
  ASSERT_EQ(table().graphSetConfig(graph, good.get()), 0u);
  EXPECT_NE(newBlocks().find("VylGraph_Config_t context_0_net_priority_1 = "), std::string::npos);
  // config_0 is the array of graphCreate; the refused list drew no array name.
  EXPECT_NE(newBlocks().find("context_0_net_config_1[]"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// graphAddNode

Vyl_OpConfig_t opNamed(const char* name, std::uint32_t version = 1) {
  // Value initialisation leaves the parameter and tensor counts at 0 and their arrays NULL, so a
  // test sets only what it needs. The v1 members are filled for every version, so a version 2 op
  // still carries a name that the recorder could wrongly pick up. The name is stored as a pointer
  // and has to outlive the op.
  Vyl_OpConfig_t op{};
  op.version = version;
  op.v1.name = name;
  op.v1.packageName = "pkg";
  op.v1.typeName = "Relu";
  return op;
}

TEST_F(GraphRecorders, OpVariablesAreNamedAfterTheOp) {
  Vyl_GraphHandle_t graph = newGraph("net");
  // Numbers run per base name: the two "conv-1" ops become conv_1_0 and conv_1_1, while a NULL
  // name falls back to opConfig_0. An empty name is not treated as NULL: nothing stands between
  // the two underscores, which gives context_0_net__0.
  EXPECT_EQ(table().graphAddNode(graph, opNamed("conv-1")), 0u);
  EXPECT_EQ(table().graphAddNode(graph, opNamed("conv-1")), 0u);
  EXPECT_EQ(table().graphAddNode(graph, opNamed(nullptr)), 0u);
  // Although v1.name is set, an op of version 2 is named from the fallback counter, so it takes
  // opConfig_1 and not conv_1_2 before the printer answers 1000.
  EXPECT_EQ(table().graphAddNode(graph, opNamed("conv-1", 2)), 1000u);  // refused by the printer
  EXPECT_EQ(table().graphAddNode(graph, opNamed("")), 0u);
  const std::string text = newBlocks();
  for (const char* call :
       {"VALIDATE(error, interface.graphAddNode(context_0_net, context_0_net_conv_1_0));",
        "VALIDATE(error, interface.graphAddNode(context_0_net, context_0_net_conv_1_1));",
        "VALIDATE(error, interface.graphAddNode(context_0_net, context_0_net_opConfig_0));",
        "VALIDATE(error, interface.graphAddNode(context_0_net, context_0_net__0));"}) {
    EXPECT_NE(text.find(call), std::string::npos) << call;
  }
  // The refused version-2 op used up opConfig_1.
  EXPECT_EQ(text.find("context_0_net_opConfig_1"), std::string::npos);
  // The next op without a name shows the gap: opConfig_0 was recorded, opConfig_1 went to the
  // refused op, so this one is opConfig_2.
  EXPECT_EQ(table().graphAddNode(graph, opNamed(nullptr)), 0u);
  EXPECT_NE(newBlocks().find("context_0_net_opConfig_2));"), std::string::npos);
}

// The node block is the op config printer's lines (with the graph, so registered ids print as
// references), then the call; its tensor data is committed with it.
TEST_F(GraphRecorders, NodeBlockReferencesRegisteredTensorsAndCarriesTheirData) {
  TestTensor weights;
  weights.name("w").dims({2}).data(8);
  // Registration has to come first, since it supplies the id that the input below copies. The
  // mark() after it keeps the weights' own block and data out of the comparison.
  ASSERT_EQ(table().tensorCreateContextTensor(context_, &weights.get()), 0u);
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  TestTensor input;
  input.name("x").id(weights.get().v1.id).dims({2}).data(8);
  Vyl_Param_t param{};
  param.paramType = VYL_PARAMTYPE_SCALAR;
  param.name = "alpha";
  param.scalarParam.dataType = VYL_DATATYPE_FLOAT_32;
  param.scalarParam.floatValue = 0.5f;
  Vyl_OpConfig_t op = opNamed("relu");
  op.v1.numOfParams = 1;
  op.v1.params = &param;
  op.v1.numOfInputs = 1;
  op.v1.inputTensors = &input.get();

  std::string opLines;
  {
    const dolvan_test::ScratchNames names;  // off the record: the recording draws them again
    dolvan::RecordingBlock expected;
    // The name has to be the one the entry will draw, and relu_0 is right because this is the
    // first op called "relu" in the graph.
    ASSERT_EQ(dolvan::printOpConfig(op, "context_0_net_relu_0", expected, record(graph).get()), 0u);
    opLines = expected.writer().text();
  }
  // Expected and recorded text come from the same printer, so they would also agree if both
  // printed the id as a plain number. This check makes sure that the reference is really there.
  ASSERT_NE(opLines.find("context_0_tensor_0.v1.id"), std::string::npos) << opLines;

  ASSERT_EQ(table().graphAddNode(graph, op), 0u);
  EXPECT_EQ(newBlocks(), opLines +
                             "   VALIDATE(error, interface.graphAddNode(context_0_net, "
                             "context_0_net_relu_0));\n\n");
  // Only the input's 8 bytes are new. The weights it refers to are not written a second time.
  EXPECT_EQ(newData(), dolvan_test::bytesOf(input.bytes()));
}

// The printable tensor comes first, so its lines and 16 bytes have already been collected when the
// second one fails with 6004. Both files must stay as they were, which means that text and data
// are committed together at the end or not at all.
TEST_F(GraphRecorders, FailedNodeWritesNothingToEitherFile) {
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  TestTensor good;
  good.dims({4}).data(16);
  TestTensor memHandle;
  memHandle.memType(1);
  Vyl_Tensor_t inputs[] = {good.get(), memHandle.get()};
  Vyl_OpConfig_t op = opNamed("conv");
  op.v1.numOfInputs = 2;
  op.v1.inputTensors = inputs;
  EXPECT_EQ(table().graphAddNode(graph, op), 6004u);
  EXPECT_EQ(newBlocks(), "");
  EXPECT_EQ(newData(), "");
}

// ---------------------------------------------------------------------------------------------
// graphExecute

TEST_F(GraphRecorders, ExecuteWithoutTensorsAndTheNextNumber) {
  // With a count of 0, a NULL array is declared as an empty array. With a count above 0 it is
  // declared as a NULL pointer instead, as a later test shows. One number is shared by the input
  // and output arrays of an execute.
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  ASSERT_EQ(table().graphExecute(graph, nullptr, 0, nullptr, 0, nullptr, nullptr), 0u);
  ASSERT_EQ(table().graphExecute(graph, nullptr, 0, nullptr, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(newBlocks(),
            blockOf({"Vyl_Tensor_t context_0_net_inputTensors_0[] = {};",
                     "Vyl_Tensor_t context_0_net_outputTensors_0[] = {};",
                     "VALIDATE(error, interface.graphExecute(context_0_net, "
                     "context_0_net_inputTensors_0, 0, context_0_net_outputTensors_0, 0, NULL, "
                     "NULL));"}) +
                blockOf({"Vyl_Tensor_t context_0_net_inputTensors_1[] = {};",
                         "Vyl_Tensor_t context_0_net_outputTensors_1[] = {};",
                         "VALIDATE(error, interface.graphExecute(context_0_net, "
                         "context_0_net_inputTensors_1, 0, context_0_net_outputTensors_1, 0, NULL, "
                         "NULL));"}));
  // The counter holds the number the next execute will use: 0 and 1 are taken, so it stands at 2.
  EXPECT_EQ(record(graph)->executeCounter, 2u);
}

// Two inputs and one output, each followed by an empty line, then the arrays and the call; the
// registered tensor prints as a reference, the data goes inputs first, then outputs, and the
// profile is named.
TEST_F(GraphRecorders, ExecuteTensorsArraysAndData) {
  TestTensor weights;
  weights.name("w").dims({1});
  ASSERT_EQ(table().tensorCreateContextTensor(context_, &weights.get()), 0u);
  Vyl_GraphHandle_t graph = newGraph("net");
  // Made directly in the recorder, so that a known profile handle exists without recording a
  // profile call. The call line can then name it as profile_0.
  const dolvan::Handle profile = dolvan::DolvanRecorder::getInstance().createProfile();
  mark();
  TestTensor in0;
  in0.name("a").id(weights.get().v1.id).dims({1}).data(4);
  TestTensor in1;
  in1.name("b").id(999).dims({2}).data(8);
  TestTensor out0;
  out0.name("c").dims({3}).data(12);
  const Vyl_Tensor_t inputs[] = {in0.get(), in1.get()};
  Vyl_Tensor_t outputs[] = {out0.get()};

  std::string data;
  // In these names the first number is the execute and the second the position in its array, so
  // inputTensor_0_1 is the second input of execute 0. The expected text has to be built before
  // graphExecute runs, while the names are still to be drawn.
  std::string expected = tensorLines(graph, inputs[0], "context_0_net_inputTensor_0_0", &data);
  expected += "\n" + tensorLines(graph, inputs[1], "context_0_net_inputTensor_0_1", &data);
  expected += "\n" + tensorLines(graph, outputs[0], "context_0_net_outputTensor_0_0", &data);
  expected +=
      "\n" +
      blockOf({"Vyl_Tensor_t context_0_net_inputTensors_0[] = {context_0_net_inputTensor_0_0, "
               "context_0_net_inputTensor_0_1};",
               "Vyl_Tensor_t context_0_net_outputTensors_0[] = {context_0_net_outputTensor_0_0};",
               "VALIDATE(error, interface.graphExecute(context_0_net, "
               "context_0_net_inputTensors_0, 2, context_0_net_outputTensors_0, 1, profile_0, "
               "NULL));"});
  // As in the node test, these two checks keep the comparison from passing when the shared printer
  // treats both kinds of id alike.
  ASSERT_NE(expected.find("context_0_tensor_0.v1.id"), std::string::npos);
  ASSERT_NE(expected.find("999"), std::string::npos);  // an unregistered id stays a number

  ASSERT_EQ(table().graphExecute(graph, inputs, 2, outputs, 1,
                                 apiHandle<Vyl_ProfileHandle_t>(profile), nullptr),
            0u);
  EXPECT_EQ(newBlocks(), expected);
  EXPECT_EQ(newData(), data);
  // Checks the order apart from the printer: 4 bytes of the first input, 8 of the second, then 12
  // of the output, 24 in all.
  EXPECT_EQ(data, dolvan_test::bytesOf(in0.bytes()) + dolvan_test::bytesOf(in1.bytes()) +
                      dolvan_test::bytesOf(out0.bytes()));
}

// The counts 2 and 3 are copied into the call unchanged although there is nothing to read, so the
// replayed call gets the same arguments as the client's. Looping over the count before testing the
// array would dereference NULL.
TEST_F(GraphRecorders, NullArrayWithACountIsNotReadAndDeclaredNull) {
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  ASSERT_EQ(table().graphExecute(graph, nullptr, 2, nullptr, 3, nullptr, nullptr), 0u);
  EXPECT_EQ(newBlocks(),
            blockOf({"Vyl_Tensor_t* context_0_net_inputTensors_0 = NULL;",
                     "Vyl_Tensor_t* context_0_net_outputTensors_0 = NULL;",
                     "VALIDATE(error, interface.graphExecute(context_0_net, "
                     "context_0_net_inputTensors_0, 2, context_0_net_outputTensors_0, 3, NULL, "
                     "NULL));"}));
}

// A tensor failure returns 6004, writes nothing (not even the first input's data) and leaves the
// number for the next execute; a failed write returns 5999 and uses the number up.
TEST_F(GraphRecorders, ExecuteNumberSurvivesTensorFailuresButNotWriteFailures) {
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  TestTensor good;
  good.dims({4}).data(16);
  TestTensor memHandle;
  memHandle.memType(1);
  const Vyl_Tensor_t inputs[] = {good.get(), memHandle.get()};
  // The first call fails at its second input. The next one passes just the good input, so it gets
  // as far as the outputs and fails there. Neither may advance the counter.
  EXPECT_EQ(table().graphExecute(graph, inputs, 2, nullptr, 0, nullptr, nullptr), 6004u);
  Vyl_Tensor_t badOutput[] = {memHandle.get()};
  EXPECT_EQ(table().graphExecute(graph, inputs, 1, badOutput, 1, nullptr, nullptr), 6004u);
  EXPECT_EQ(newBlocks(), "");
  EXPECT_EQ(newData(), "");
  EXPECT_EQ(record(graph)->executeCounter, 0u);
  {
    // Writes fail for as long as this object lives. The inner scope ends it before the last
    // execute, which has to succeed.
    const auto limit = blockWrites();
    EXPECT_EQ(table().graphExecute(graph, inputs, 1, nullptr, 0, nullptr, nullptr), 5999u);
  }
  EXPECT_EQ(newBlocks(), "");
  EXPECT_EQ(newData(), "");
  EXPECT_EQ(record(graph)->executeCounter, 1u);
  ASSERT_EQ(table().graphExecute(graph, nullptr, 0, nullptr, 0, nullptr, nullptr), 0u);
  // Number 0 went to the execute whose write failed, so the first one to reach the file is number
  // 1.
  EXPECT_NE(newBlocks().find("context_0_net_inputTensors_1[] = {};"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// graphFinalize, graphCreateSubgraph, graphRetrieve

TEST_F(GraphRecorders, FinalizeWithAndWithoutAProfile) {
  Vyl_GraphHandle_t graph = newGraph("net");
  const dolvan::Handle profile = dolvan::DolvanRecorder::getInstance().createProfile();
  mark();
  // The signal handle 5 is printed as NULL. A profile handle that the recorder does not know,
  // 12345 here, is printed as NULL too and does not make the call fail.
  ASSERT_EQ(table().graphFinalize(graph, nullptr, apiHandle<Vyl_SignalHandle_t>(5)), 0u);
  ASSERT_EQ(table().graphFinalize(graph, apiHandle<Vyl_ProfileHandle_t>(profile), nullptr), 0u);
  ASSERT_EQ(table().graphFinalize(graph, apiHandle<Vyl_ProfileHandle_t>(12345), nullptr), 0u);
  EXPECT_EQ(newBlocks(),
            blockOf({"VALIDATE(error, interface.graphFinalize(context_0_net, NULL, NULL));"}) +
                blockOf({"VALIDATE(error, interface.graphFinalize(context_0_net, profile_0, "
                         "NULL));"}) +
                blockOf({"VALIDATE(error, interface.graphFinalize(context_0_net, NULL, NULL));"}));
}

TEST_F(GraphRecorders, SubgraphBlockDeclaresItsHandle) {
  Vyl_GraphHandle_t graph = newGraph("net");
  mark();
  Vyl_GraphHandle_t sub = nullptr;
  // The variable is built from the context and the subgraph's own name, without the parent's:
  // context_0_sub_1, not context_0_net_sub_1. Subgraphs therefore share one set of names with the
  // graphs of the context.
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub 1", &sub), 0u);
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub, graph);
  EXPECT_EQ(newBlocks(),
            blockOf({"Vyl_GraphHandle_t context_0_sub_1;",
                     "VALIDATE(error, interface.graphCreateSubgraph(context_0_net, \"sub 1\", "
                     "&context_0_sub_1));"}));
  EXPECT_TRUE(record(sub)->isHandleDeclared());
  EXPECT_EQ(record(sub)->getOwner(), record(graph)->getOwner());
}

// graphRetrieve of a graph the recording made declares nothing; the handle is the same.
TEST_F(GraphRecorders, RetrieveOfACreatedGraphIsTheCallLineAlone) {
  Vyl_GraphHandle_t graph = newGraph("net");
  Vyl_GraphHandle_t sub = nullptr;
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 0u);
  mark();
  Vyl_GraphHandle_t retrieved = nullptr;
  ASSERT_EQ(table().graphRetrieve(context_, "net", &retrieved), 0u);
  EXPECT_EQ(retrieved, graph);
  ASSERT_EQ(table().graphRetrieve(context_, "sub", &retrieved), 0u);
  EXPECT_EQ(retrieved, sub);
  // The blocks must hold no declaration, because the handle variables already exist from the
  // creating calls and declaring one twice in the same scope would not compile.
  EXPECT_EQ(newBlocks(), blockOf({"VALIDATE(error, interface.graphRetrieve(context_0, \"net\", "
                                  "&context_0_net));"}) +
                             blockOf({"VALIDATE(error, interface.graphRetrieve(context_0, \"sub\", "
                                      "&context_0_sub));"}));
}

// In a context made from a binary the first retrieve declares the handle, later ones do not; the
// name in the call is the client's, while the variable is shared by names of one identifier.
TEST_F(GraphRecorders, RetrieveFromABinaryContextDeclaresOnce) {
  // The fixture has already made context_0, so this one is context_1. Nothing in the recording has
  // named its graphs, and the first retrieve has to introduce the variable.
  const char binary[] = "bin";
  Vyl_ContextHandle_t fromBinary = nullptr;
  ASSERT_EQ(table().contextCreateFromBinary(nullptr, nullptr, nullptr, binary, sizeof binary,
                                            &fromBinary, nullptr),
            0u);
  mark();
  Vyl_GraphHandle_t first = nullptr;
  Vyl_GraphHandle_t second = nullptr;
  Vyl_GraphHandle_t third = nullptr;
  ASSERT_EQ(table().graphRetrieve(fromBinary, "my net", &first), 0u);
  ASSERT_EQ(table().graphRetrieve(fromBinary, "my net", &second), 0u);
  // "my-net" and "my net" both reduce to my_net, so this finds the record made by the first
  // retrieve and returns its handle, with no new declaration.
  ASSERT_EQ(table().graphRetrieve(fromBinary, "my-net", &third), 0u);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
  EXPECT_EQ(newBlocks(),
            blockOf({"Vyl_GraphHandle_t context_1_my_net;",
                     "VALIDATE(error, interface.graphRetrieve(context_1, \"my net\", "
                     "&context_1_my_net));"}) +
                blockOf({"VALIDATE(error, interface.graphRetrieve(context_1, \"my net\", "
                         "&context_1_my_net));"}) +
                blockOf({"VALIDATE(error, interface.graphRetrieve(context_1, \"my-net\", "
                         "&context_1_my_net));"}));
  // The retrieved handle is accepted by the graph-handle entries.
  EXPECT_EQ(table().graphFinalize(first, nullptr, nullptr), 0u);
}

// ---------------------------------------------------------------------------------------------
// Write failures: each recorder's own code, nothing in either file.

TEST_F(GraphRecorders, WriteFailureCodes) {
  // The tensor carries 8 bytes of data so that the node and the execute have something for the
  // data file as well; its staying empty is checked along with the source file.
  Vyl_GraphHandle_t graph = newGraph("net");
  TestTensor tensor;
  tensor.dims({2}).data(8);
  Vyl_OpConfig_t op = opNamed("conv");
  op.v1.numOfInputs = 1;
  op.v1.inputTensors = &tensor.get();
  mark();
  Vyl_GraphHandle_t created = apiHandle<Vyl_GraphHandle_t>(77);
  Vyl_GraphHandle_t retrieved = nullptr;
  Vyl_GraphHandle_t sub = nullptr;
  {
    const auto limit = blockWrites();
    // A NULL list is valid input, so the call gets as far as the write, and 6999 stems from the
    // write alone.
    EXPECT_EQ(table().graphSetConfig(graph, nullptr), 6999u);
    EXPECT_EQ(table().graphAddNode(graph, op), 4999u);
    EXPECT_EQ(table().graphFinalize(graph, nullptr, nullptr), 5999u);
    EXPECT_EQ(table().graphExecute(graph, &tensor.get(), 1, nullptr, 0, nullptr, nullptr), 5999u);
    EXPECT_EQ(table().graphCreate(context_, "other", nullptr, &created), 5999u);
    EXPECT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 5999u);
    EXPECT_EQ(table().graphRetrieve(context_, "net", &retrieved), 5999u);
  }
  EXPECT_EQ(newBlocks(), "");
  EXPECT_EQ(newData(), "");
  // None of them hands out a handle or leaves a graph behind: the retries record the graphs, each
  // declaring its handle variable, with the names the failed attempts would have given.
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(retrieved, nullptr);
  EXPECT_EQ(sub, nullptr);
  // The first attempt had already drawn config_0 for "other". The retry draws config_0 again
  // because the failed graph was removed together with its counters.
  ASSERT_EQ(table().graphCreate(context_, "other", nullptr, &created), 0u);
  EXPECT_NE(created, nullptr);
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 0u);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(record(sub)->isHandleDeclared());
  // The graph "net" was declared when it was created, so the retry adds the call line and nothing
  // else.
  ASSERT_EQ(table().graphRetrieve(context_, "net", &retrieved), 0u);
  EXPECT_EQ(retrieved, graph);
  EXPECT_EQ(newBlocks(),
            blockOf({"const VylGraph_Config_t* context_0_other_config_0[] = {NULL};",
                     "Vyl_GraphHandle_t context_0_other;",
                     "VALIDATE(error, interface.graphCreate(context_0, \"other\", "
                     "context_0_other_config_0, &context_0_other));"}) +
                blockOf({"Vyl_GraphHandle_t context_0_sub;",
                         "VALIDATE(error, interface.graphCreateSubgraph(context_0_net, \"sub\", "
                         "&context_0_sub));"}) +
                blockOf({"VALIDATE(error, interface.graphRetrieve(context_0, \"net\", "
                         "&context_0_net));"}));
}

}  // namespace
