// The graph family end to end: a host builds and runs a small network through the interface table
// the way an application does, the generated program is compiled strictly and run against the
// test backend, and the backend's trace must show every call as the host made it.
//
// Tensor ids are the point: the test backend hands out ids of its own (tests/replay/tensor_ids.h)
// when the program creates tensors, so every node and execute of the replay must name those ids,
// which the program can only do by referring to the created tensors (<tensor var>.v1.id), never by
// repeating the recording library's numbers. The host-side expectation therefore carries the
// backend's ids wherever the host passed the id of a tensor it had created.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/op_builder.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace {

using dolvan_replay::appendGraphConfigs;
using dolvan_replay::appendOpConfig;
using dolvan_replay::appendTensor;
using dolvan_replay::Op;
using dolvan_replay::pattern;
using dolvan_replay::TraceLine;
using dolvan_replay::withBuffer;
using dolvan_test::GraphConfigs;
using dolvan_test::table;
using dolvan_test::TestTensor;

class GraphReplay : public dolvan_replay::FamilyReplay {
 protected:
  void SetUp() override { dolvan_test::captureLogs(); }

  // Creates a tensor through the table and remembers which backend id it will have in the replay.
  void createTensor(TestTensor& tensor, Vyl_ContextHandle_t context, Vyl_GraphHandle_t graph) {
    const Vyl_Tensor_t passed = tensor.get();
    TraceLine l =
        context != nullptr ? line("tensorCreateContextTensor") : line("tensorCreateGraphTensor");
    if (context != nullptr) {
      ASSERT_EQ(table().tensorCreateContextTensor(context, &tensor.get()), 0u);
      l.handle("context", context);
    } else {
      ASSERT_EQ(table().tensorCreateGraphTensor(graph, &tensor.get()), 0u);
      l.handle("graph", graph);
    }
    appendTensor(l, "tensor", &passed);
    expect(l);
    ASSERT_NE(tensor.get().v1.id, 0u);
    ids_[tensor.get().v1.id] = dolvan_replay::testTensorId(++createdTensors_);
  }

  void addNode(Vyl_GraphHandle_t graph, Op& op) {
    ASSERT_EQ(table().graphAddNode(graph, op.get()), 0u);
    TraceLine l = line("graphAddNode");
    l.handle("graph", graph);
    appendOpConfig(l, "opConfig", op.replayedWith(ids_));
    expect(l);
  }

  void execute(Vyl_GraphHandle_t graph, std::vector<Vyl_Tensor_t> inputs,
               std::vector<Vyl_Tensor_t> outputs) {
    ASSERT_EQ(dolvan_replay::executeThroughTable(graph, inputs, outputs), 0u);
    TraceLine l = line("graphExecute");
    dolvan_replay::appendExecuteArgs(l, graph, inputs, outputs, ids_);
    expect(l);
  }

  dolvan_replay::TensorIds ids_;  // host tensor id -> the backend's id in the replay
  std::uint32_t createdTensors_ = 0;
};

TEST_F(GraphReplay, SmallNetworkBuiltFinalizedExecutedAndFreed) {
  const VylBackend_Config_t* const noBackendConfigs[] = {nullptr};
  const VylContext_Config_t* const noContextConfigs[] = {nullptr};

  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(table().backendCreate(nullptr, nullptr, &backend), 0u);
  {
    TraceLine l = line("backendCreate");
    l.handle("logger", nullptr);
    dolvan_replay::appendBackendConfigs(l, "config", noBackendConfigs);
    expect(l.createdHandle("*backend", backend));
  }
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(backend, nullptr, nullptr, &context), 0u);
  {
    TraceLine l = line("contextCreate");
    l.handle("backend", backend).handle("device", nullptr);
    dolvan_replay::appendContextConfigs(l, "config", noContextConfigs);
    expect(l.createdHandle("*context", context));
  }

  // The weights live in the context, with their data.
  TestTensor weights;
  weights.name("conv1.weight").dims({4, 1, 3, 3}).rawData(pattern(4 * 9 * 4, 3));
  weights.v1().type = 4;  // static
  createTensor(weights, context, nullptr);
  TestTensor bias;
  bias.name("conv1.bias").dims({4}).rawData(pattern(16, 200));
  bias.v1().type = 4;
  createTensor(bias, context, nullptr);

  // The graph, configured at creation and again later.
  GraphConfigs createConfigs;
  createConfigs.priority(2);
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context, "mobile net", createConfigs.get(), &graph), 0u);
  {
    TraceLine l = line("graphCreate");
    l.handle("context", context).str("graphName", "mobile net");
    appendGraphConfigs(l, "config", createConfigs.get());
    expect(l.createdHandle("*graph", graph));
  }
  GraphConfigs setConfigs;
  setConfigs.custom(nullptr).priority(-1);
  ASSERT_EQ(table().graphSetConfig(graph, setConfigs.get()), 0u);
  {
    TraceLine l = line("graphSetConfig");
    l.handle("graph", graph);
    appendGraphConfigs(l, "config", setConfigs.get());
    expect(l);
  }

  // The activations live in the graph, without data.
  TestTensor input;
  input.name("input").dims({1, 1, 8, 8});
  createTensor(input, nullptr, graph);
  TestTensor convOut;
  convOut.name("conv1.out").dims({1, 4, 6, 6});
  convOut.v1().type = 3;  // native
  createTensor(convOut, nullptr, graph);
  TestTensor output;
  output.name("output").dims({1, 4, 6, 6});
  output.v1().type = 1;
  createTensor(output, nullptr, graph);

  // A convolution with a static tensor parameter (unregistered: its id stays a number) and
  // scalar parameters of several types; then an activation.
  std::vector<std::uint32_t> strideValues = {1, 1};
  TestTensor stride;
  stride.name("stride").dataType(VYL_DATATYPE_UINT_32).dims({2}).id(0);
  stride.rawData(
      std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(strideValues.data()),
                                reinterpret_cast<std::uint8_t*>(strideValues.data()) + 8));
  stride.v1().type = 4;
  Op conv("conv1", "Conv2d");
  conv.tensorParam("stride", stride.get())
      .scalar("group", VYL_DATATYPE_UINT_32, [](Vyl_Scalar_t& s) { s.uint32Value = 1; })
      .scalar("pad", VYL_DATATYPE_INT_16, [](Vyl_Scalar_t& s) { s.int16Value = -2; })
      .scalar("useBias", VYL_DATATYPE_BOOL_8, [](Vyl_Scalar_t& s) { s.bool8Value = 1; })
      .input(input.get())
      .input(weights.get())
      .input(bias.get())
      .output(convOut.get());
  addNode(graph, conv);
  Op relu("relu6", "ReluMinMax");
  relu.scalar("min_value", VYL_DATATYPE_FLOAT_32, [](Vyl_Scalar_t& s) { s.floatValue = 0.0f; })
      .scalar("max_value", VYL_DATATYPE_FLOAT_32, [](Vyl_Scalar_t& s) { s.floatValue = 6.1f; })
      .scalar("scale", VYL_DATATYPE_BFLOAT_16, [](Vyl_Scalar_t& s) { s.bfloat16Value = 0x3F80; })
      .scalar("offset", VYL_DATATYPE_INT_8, [](Vyl_Scalar_t& s) { s.int8Value = -128; })
      .scalar("mode", VYL_DATATYPE_STRING, [](Vyl_Scalar_t& s) { s.stringValue = "clip \"6\""; })
      .input(convOut.get())
      .output(output.get());
  addNode(graph, relu);

  ASSERT_EQ(table().graphFinalize(graph, nullptr, nullptr), 0u);
  expect(line("graphFinalize")
             .handle("graph", graph)
             .handle("profile", nullptr)
             .handle("signal", nullptr));

  // Two executes with their own input data and output buffers; a failed one between them (its
  // second input has a memory handle) writes nothing, so the second execute reads its own bytes.
  std::vector<std::uint8_t> frame1 = pattern(64 * 4, 1);
  std::vector<std::uint8_t> result1(144 * 4, 0);
  execute(graph, {withBuffer(input.get(), frame1)}, {withBuffer(output.get(), result1)});

  Vyl_Tensor_t memHandle = input.get();
  memHandle.v1.memType = 1;
  const Vyl_Tensor_t refused[] = {withBuffer(input.get(), frame1), memHandle};
  EXPECT_EQ(table().graphExecute(graph, refused, 2, nullptr, 0, nullptr, nullptr), 6004u);

  Vyl_GraphHandle_t retrieved = nullptr;
  ASSERT_EQ(table().graphRetrieve(context, "mobile net", &retrieved), 0u);
  EXPECT_EQ(retrieved, graph);
  expect(line("graphRetrieve")
             .handle("context", context)
             .str("graphName", "mobile net")
             .handle("*graph", retrieved));

  std::vector<std::uint8_t> frame2 = pattern(64 * 4, 99);
  std::vector<std::uint8_t> result2 = pattern(144 * 4, 5);
  execute(retrieved, {withBuffer(input.get(), frame2)}, {withBuffer(output.get(), result2)});

  ASSERT_EQ(table().contextFree(context, nullptr), 0u);
  expect(line("contextFree").handle("context", context).handle("profile", nullptr));
  ASSERT_EQ(table().backendFree(backend), 0u);
  expect(line("backendFree").handle("backend", backend));

  checkReplay();
}

// A subgraph is made, configured, given a node on a tensor of its parent and executed; its
// handle is retrieved by name like any graph.
TEST_F(GraphReplay, SubgraphReplaysUnderItsOwnHandle) {
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  {
    const VylContext_Config_t* const none[] = {nullptr};
    TraceLine l = line("contextCreate");
    l.handle("backend", nullptr).handle("device", nullptr);
    dolvan_replay::appendContextConfigs(l, "config", none);
    expect(l.createdHandle("*context", context));
  }
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context, "main", nullptr, &graph), 0u);
  {
    const VylGraph_Config_t* const none[] = {nullptr};
    TraceLine l = line("graphCreate");
    l.handle("context", context).str("graphName", "main");
    appendGraphConfigs(l, "config", none);
    expect(l.createdHandle("*graph", graph));
  }
  TestTensor shared;
  shared.name("shared").dims({2});
  createTensor(shared, nullptr, graph);

  Vyl_GraphHandle_t sub = nullptr;
  ASSERT_EQ(table().graphCreateSubgraph(graph, "tail/part-1", &sub), 0u);
  expect(line("graphCreateSubgraph")
             .handle("graph", graph)
             .str("graphName", "tail/part-1")
             .createdHandle("*subgraph", sub));
  GraphConfigs configs;
  configs.priority(5);
  ASSERT_EQ(table().graphSetConfig(sub, configs.get()), 0u);
  {
    TraceLine l = line("graphSetConfig");
    l.handle("graph", sub);
    appendGraphConfigs(l, "config", configs.get());
    expect(l);
  }
  Op node(nullptr, "Identity");  // no name: the op variable is named opConfig
  node.input(shared.get());
  addNode(sub, node);
  ASSERT_EQ(table().graphFinalize(sub, nullptr, nullptr), 0u);
  expect(line("graphFinalize")
             .handle("graph", sub)
             .handle("profile", nullptr)
             .handle("signal", nullptr));
  // Nothing in, a NULL output array with a count of 2: passed as NULL, the count as given.
  ASSERT_EQ(table().graphExecute(sub, nullptr, 0, nullptr, 2, nullptr, nullptr), 0u);
  expect(line("graphExecute")
             .handle("graph", sub)
             .raw("inputs", "[]")
             .u32("numInputs", 0)
             .raw("outputs", "NULL")
             .u32("numOutputs", 2)
             .handle("profile", nullptr)
             .handle("signal", nullptr));

  Vyl_GraphHandle_t retrieved = nullptr;
  ASSERT_EQ(table().graphRetrieve(context, "tail/part-1", &retrieved), 0u);
  EXPECT_EQ(retrieved, sub);
  expect(line("graphRetrieve")
             .handle("context", context)
             .str("graphName", "tail/part-1")
             .handle("*graph", retrieved));
  checkReplay();
}

// In a context made from a binary the graphs are met first through graphRetrieve: the first
// retrieve declares the handle, the second stores into the same variable, and the later calls on
// it reach the backend's handle.
TEST_F(GraphReplay, GraphsOfABinaryContextAreRetrieved) {
  const std::string binary = dolvan_replay::testContextBinary(16);
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreateFromBinary(nullptr, nullptr, nullptr, binary.data(), binary.size(),
                                            &context, nullptr),
            0u);
  {
    const VylContext_Config_t* const none[] = {nullptr};
    TraceLine l = line("contextCreateFromBinary");
    l.handle("backend", nullptr).handle("device", nullptr);
    dolvan_replay::appendContextConfigs(l, "config", none);
    l.bytes("binaryBuffer", binary.data(), binary.size()).u64("binaryBufferSize", binary.size());
    expect(l.createdHandle("*context", context).handle("profile", nullptr));
  }
  Vyl_GraphHandle_t first = nullptr;
  Vyl_GraphHandle_t second = nullptr;
  ASSERT_EQ(table().graphRetrieve(context, "stored", &first), 0u);
  ASSERT_EQ(table().graphRetrieve(context, "stored", &second), 0u);
  EXPECT_EQ(first, second);
  expect(line("graphRetrieve")
             .handle("context", context)
             .str("graphName", "stored")
             .createdHandle("*graph", first));
  expect(line("graphRetrieve")
             .handle("context", context)
             .str("graphName", "stored")
             .handle("*graph", second));
  TestTensor in;
  in.name("in").dims({3}).rawData(pattern(12, 40));
  execute(first, {in.get()}, {});
  checkReplay();
}

}  // namespace
