// Client names that would make two generated variables share a name, end to end.
//
// Each case is a host session through the interface table whose op names and graph names are
// chosen to hit names the recording forms itself: an op named "tensor" meets the graph's first
// tensor "<g>_tensor_0", a graph named "buffer" meets contextGetBinary's "<context>_buffer", an op
// "x_0_param" meets the first parameter of an op "x", and so on, in both orders where the order
// matters. The generated program must compile strictly (-Wall -Wextra -Werror), run against the
// test backend, and make exactly the host's calls; in particular every later block must name the
// variable that was really declared (a tensor whose name was taken is referred to by the name it
// got, as `<R>.v1.id`). Each case also lists the derived names the program must declare, which
// shows the collision really took place.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/entries/interface_table.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/graph_host_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/op_builder.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::Op;
using dolvan_replay::TraceLine;
using dolvan_test::ContextConfigs;
using dolvan_test::GraphConfigs;
using dolvan_test::table;
using dolvan_test::TestTensor;

class NameCollisionReplay;

struct Scenario {
  const char* title;                     // the test's name
  std::vector<std::string> mustDeclare;  // derived names the program declares
  std::function<void(NameCollisionReplay&)> run;
};

// The test's name in place of the object's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.title;
}

// The host's side: each call goes through the interface table and adds what the backend must see
// to the expected trace.
class NameCollisionReplay : public dolvan_replay::GraphHostReplay,
                            public ::testing::WithParamInterface<Scenario> {
 public:
  void setContextConfig(Vyl_ContextHandle_t context, ContextConfigs& configs) {
    EXPECT_EQ(table().contextSetConfig(context, configs.get()), 0u);
    TraceLine l = line("contextSetConfig");
    l.handle("context", context);
    dolvan_replay::appendContextConfigs(l, "config", configs.get());
    expect(l);
  }

  Vyl_GraphHandle_t newSubgraph(Vyl_GraphHandle_t parent, const char* name) {
    Vyl_GraphHandle_t sub = nullptr;
    EXPECT_EQ(table().graphCreateSubgraph(parent, name, &sub), 0u);
    expect(line("graphCreateSubgraph")
               .handle("graph", parent)
               .str("graphName", name)
               .createdHandle("*subgraph", sub));
    return sub;
  }

  // A graph the host has met before, found by its name.
  void retrieve(Vyl_ContextHandle_t context, const char* name, Vyl_GraphHandle_t known) {
    Vyl_GraphHandle_t graph = nullptr;
    EXPECT_EQ(table().graphRetrieve(context, name, &graph), 0u);
    EXPECT_EQ(graph, known);
    expect(line("graphRetrieve")
               .handle("context", context)
               .str("graphName", name)
               .handle("*graph", graph));
  }

  void setGraphPriority(Vyl_GraphHandle_t graph, Vyl_Priority_t priority) {
    GraphConfigs configs;
    configs.priority(priority);
    EXPECT_EQ(table().graphSetConfig(graph, configs.get()), 0u);
    TraceLine l = line("graphSetConfig");
    l.handle("graph", graph);
    dolvan_replay::appendGraphConfigs(l, "config", configs.get());
    expect(l);
  }

  void finalize(Vyl_GraphHandle_t graph) {
    EXPECT_EQ(table().graphFinalize(graph, nullptr, nullptr), 0u);
    expect(line("graphFinalize")
               .handle("graph", graph)
               .handle("profile", nullptr)
               .handle("signal", nullptr));
  }

  void fetchBinarySize(Vyl_ContextHandle_t context) {
    Vyl_ContextBinarySize_t size = 0;
    EXPECT_EQ(table().contextGetBinarySize(context, &size), 4950u);
    expect(line("contextGetBinarySize")
               .handle("context", context)
               .u64("*binaryBufferSize", dolvan_replay::kTestContextBinarySize));
  }

  // `replayedSize`: the size the program passes (the host's, or the recorded size variable's).
  void fetchBinary(Vyl_ContextHandle_t context, std::uint64_t replayedSize) {
    std::vector<std::uint8_t> buffer(64, 0);
    Vyl_ContextBinarySize_t written = 0;
    EXPECT_EQ(table().contextGetBinary(context, buffer.data(), 16, &written), 4950u);
    expect(line("contextGetBinary")
               .handle("context", context)
               .pointer("binaryBuffer", &written)
               .u64("binaryBufferSize", replayedSize)
               .u64("*writtenBufferSize", replayedSize));
  }
};

// A tensor of four floats with data, as a graph or context tensor holds it.
TestTensor dataTensor(const char* name) {
  TestTensor t;
  t.name(name).dims({2, 2}).data(16);
  return t;
}

const std::vector<Scenario> kScenarios = {
    {"OpNamedTensorBeforeTheGraphsFirstTensor",
     {"context_0_g_tensor_0", "context_0_g_tensor_0_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       Op op("tensor");  // context_0_g_tensor_0
       op.scalar("axis", 1);
       s.addNode(g, op);
       TestTensor in = dataTensor("in");  // the graph's first tensor: context_0_g_tensor_0_0
       s.newTensor(in, nullptr, g);
       Op use("use");
       use.input(in.get());
       s.addNode(g, use);
       s.execute(g, {in.get()}, {});
     }},
    {"GraphTensorBeforeAnOpNamedTensor",
     {"context_0_g_tensor_1", "context_0_g_tensor_1_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       TestTensor first = dataTensor("first");  // context_0_g_tensor_0
       s.newTensor(first, nullptr, g);
       Op op("tensor");  // skips the taken context_0_g_tensor_0: context_0_g_tensor_1
       op.input(first.get());
       s.addNode(g, op);
       TestTensor second = dataTensor("second");  // context_0_g_tensor_1 is taken: ..._1_0
       s.newTensor(second, nullptr, g);
       Op use("use");
       use.input(first.get()).output(second.get());
       s.addNode(g, use);
     }},
    {"NamesOfAnExecuteTakenByAnOpAndAGraph",
     {"context_0_g_inputTensors_0_0", "context_0_g_inputTensor_0_0_0",
      "context_0_g_outputTensors_0_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       s.newGraph(context, "g_outputTensors_0");  // the first execute's output array
       TestTensor in = dataTensor("in");
       s.newTensor(in, nullptr, g);
       Op arrays("inputTensors");  // the first execute's input array
       arrays.input(in.get());
       s.addNode(g, arrays);
       Op first("inputTensor_0");  // the first execute's first input tensor
       first.output(in.get());
       s.addNode(g, first);
       TestTensor out = dataTensor("out");
       out.id(0);
       s.execute(g, {in.get()}, {out.get()});
       s.execute(g, {in.get()}, {});
     }},
    {"GraphNamedLikeTheContextsFirstTensor",
     {"context_0_tensor_0", "context_0_tensor_0_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "tensor_0");  // context_0_tensor_0
       TestTensor weights = dataTensor("weights");             // then context_0_tensor_0_0
       s.newTensor(weights, context, nullptr);
       TestTensor in = dataTensor("in");  // context_0_tensor_0_tensor_0, its own
       s.newTensor(in, nullptr, g);
       Op conv("conv");
       conv.input(in.get()).tensorParam("weights", weights.get());
       s.addNode(g, conv);
       s.finalize(g);
       s.execute(g, {in.get(), weights.get()}, {});
     }},
    {"OpNamedLikeTheContextsTensorBase",
     {"context_0_tensor_0", "context_0_tensor_0_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Op op("context_0_tensor");  // context_0_tensor_0, before the context has a tensor
       op.scalar("n", 3);
       s.validateOp(op);
       TestTensor weights = dataTensor("weights");  // context_0_tensor_0_0
       s.newTensor(weights, context, nullptr);
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       Op use("use");
       use.input(weights.get());
       s.addNode(g, use);
     }},
    {"GraphsNamedLikeATensorsLinesBeforeTheTensor",
     {"context_0_tensor_0_dims_0", "context_0_tensor_0_v1_0", "context_0_tensor_0_data_0",
      "context_0_tensor_0_quantizeParams_axisScaleOffset_0",
      "context_0_tensor_0_quantizeParams_scaleOffsets_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       for (const char* name :
            {"tensor_0_dims", "tensor_0_v1", "tensor_0_data",
             "tensor_0_quantizeParams_axisScaleOffset", "tensor_0_quantizeParams_scaleOffsets"}) {
         s.newGraph(context, name);
       }
       Vyl_ScaleOffset_t pairs[] = {{0.5f, 1}, {0.25f, -2}};
       Vyl_QuantizeParams_t q{};
       q.encodingDefinition = 1;
       q.quantizationEncoding = 1;
       q.axisScaleOffsetEncoding.axis = 0;
       q.axisScaleOffsetEncoding.numScaleOffsets = 2;
       q.axisScaleOffsetEncoding.scaleOffset = pairs;
       TestTensor weights = dataTensor("weights");
       weights.quantize(q);
       s.newTensor(weights, context, nullptr);
     }},
    {"GraphNamedLikeATensorsDataAfterTheTensorIsRetrievedByItsName",
     {"context_0_tensor_0_data_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       TestTensor weights = dataTensor("weights");  // declares context_0_tensor_0_data
       s.newTensor(weights, context, nullptr);
       Vyl_GraphHandle_t g = s.newGraph(context, "tensor_0_data");  // context_0_tensor_0_data_0
       // The key is still the graph's name: a second graph of that name is refused, and the
       // graph is found by its name.
       Vyl_GraphHandle_t again = nullptr;
       EXPECT_EQ(table().graphCreate(context, "tensor_0_data", nullptr, &again), 6003u);
       s.retrieve(context, "tensor_0_data", g);
       s.setGraphPriority(g, 3);
       Op use("use");
       use.input(weights.get());
       s.addNode(g, use);
       s.finalize(g);
     }},
    {"SubgraphNamedLikeItsParentsTensor",
     {"context_0_g_tensor_0_0", "context_0_g_tensor_0_0_priority_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       TestTensor in = dataTensor("in");  // context_0_g_tensor_0
       s.newTensor(in, nullptr, g);
       Vyl_GraphHandle_t sub = s.newSubgraph(g, "g_tensor_0");  // context_0_g_tensor_0_0
       s.setGraphPriority(sub, 1);
       s.retrieve(context, "g_tensor_0", sub);
       Op use("use");
       use.input(in.get());
       s.addNode(sub, use);
       s.execute(sub, {in.get()}, {});
     }},
    {"GraphsNamedLikeABinaryFetchsVariables",
     {"context_0_buffer_0", "context_0_fp_0", "context_0_writtenBufferSize_0",
      "context_0_binaryBufferSize_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       for (const char* name : {"buffer", "fp", "writtenBufferSize", "binaryBufferSize"}) {
         s.newGraph(context, name);
       }
       s.fetchBinary(context, 16);
       s.fetchBinarySize(context);  // declares context_0_binaryBufferSize_0 ...
       s.fetchBinary(context, dolvan_replay::kTestContextBinarySize);  // ... and passes it
     }},
    {"GraphsNamedLikeConfigurationNames",
     {"context_0_config_2", "context_0_priority_1", "context_0_enableGraphs_0_array_0",
      "context_0_g_priority_1", "context_0_g_config_2"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();    // its array is context_0_config_0
       Vyl_GraphHandle_t g = s.newGraph(context, "g");  // its array is context_0_g_config_0
       for (const char* name :
            {"config_1", "priority_0", "enableGraphs_0_array", "g_priority_0", "g_config_1"}) {
         s.newGraph(context, name);
       }
       const char* const graphs[] = {"g", nullptr};
       ContextConfigs configs;
       configs.priority(2).enableGraphs(graphs);
       s.setContextConfig(context, configs);
       s.setGraphPriority(g, 4);
     }},
    {"OpsNamedLikeAnotherOpsParameterAndInput",
     {"x_0_param_1", "x_0_input_1", "context_0_g_y_0_param_0_0",
      "context_0_g_y_0_param_0_0_scalar"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       TestTensor in = dataTensor("in");
       in.id(0);
       Op x("x");  // x_0 with x_0_param_0 and x_0_input_0
       x.scalar("a", 1).input(in.get());
       s.validateOp(x);
       Op param("x_0_param");  // skips x_0_param_0
       param.scalar("b", 2);
       s.validateOp(param);
       Op input("x_0_input");  // skips x_0_input_0
       input.input(in.get());
       s.validateOp(input);
       // The other order, in a graph: the op named after the parameter comes first.
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       Op early("y_0_param");  // context_0_g_y_0_param_0
       early.scalar("c", 3);
       s.addNode(g, early);
       Op y("y");  // context_0_g_y_0: its parameter is derived
       y.scalar("d", 4);
       s.addNode(g, y);
     }},
    // An op variable that begins another op's names: "conv_0_input" drawn first is the variable
    // context_0_g_conv_0_input_0, which the first input of a later op "conv" (context_0_g_conv_0)
    // would be named; that input, and every name of its own, are derived.
    {"OpNamedLikeALaterOpsInput",
     {"context_0_g_conv_0_input_0", "context_0_g_conv_0_input_0_0",
      "context_0_g_conv_0_input_0_0_v1", "context_0_g_conv_0_input_0_v1"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       TestTensor in = dataTensor("in");
       s.newTensor(in, nullptr, g);
       Op early("conv_0_input");
       early.scalar("a", 1).input(in.get());
       s.addNode(g, early);
       Op conv("conv");
       conv.scalar("b", 2).input(in.get());
       s.addNode(g, conv);
       Op again("conv");  // context_0_g_conv_1: nothing of it is taken
       again.scalar("c", 3).input(in.get());
       s.addNode(g, again);
     }},
    // Graphs named like the scalar of an op's first parameter, after the op and before it.
    {"GraphsNamedLikeAnOpsParameter",
     {"context_0_g_conv_0_param_0_scalar", "context_0_g_conv_0_param_0_scalar_0",
      "context_0_h_conv_0_param_0_scalar", "context_0_h_conv_0_param_0_scalar_0"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       Op conv("conv");
       conv.scalar("a", 1).scalar("b", 2);
       s.addNode(g, conv);
       s.newGraph(context, "g_conv_0_param_0_scalar");  // the op's scalar holds it: derived
       s.newGraph(context, "h_conv_0_param_0_scalar");
       Vyl_GraphHandle_t h = s.newGraph(context, "h");
       Op later("conv");  // context_0_h_conv_0: its first scalar is derived
       later.scalar("a", 1).scalar("b", 2);
       s.addNode(h, later);
     }},
    {"RefusedExecuteLeavesItsNamesFree",
     {"context_0_g_inputTensor_1_0", "context_0_g_inputTensors_1",
      "context_0_g_inputTensor_1_0_v1"},
     [](NameCollisionReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       TestTensor in = dataTensor("in");
       s.newTensor(in, nullptr, g);
       s.execute(g, {in.get()}, {});
       // Refused at the second tensor (a memory handle): nothing is written, the execute count
       // stays 1, and the names the refused block drew are free again, so the next execute
       // declares them as they stand.
       Vyl_Tensor_t memHandle = in.get();
       memHandle.v1.memType = 1;
       const Vyl_Tensor_t refused[] = {in.get(), memHandle};
       EXPECT_EQ(table().graphExecute(g, refused, 2, nullptr, 0, nullptr, nullptr), 6004u);
       s.execute(g, {in.get()}, {});
     }},
};

TEST_P(NameCollisionReplay, CompilesRunsAndMakesTheHostsCalls) {
  const Scenario& scenario = GetParam();
  scenario.run(*this);
  ASSERT_FALSE(HasFailure()) << "the host's calls did not go as planned";
  checkReplay();
  const std::string source = dolvan_test::readFile("dolvan_output.c");
  for (const std::string& name : scenario.mustDeclare) {
    EXPECT_TRUE(dolvan_replay::declares(source, name)) << name << " is not declared:\n" << source;
  }
}

INSTANTIATE_TEST_SUITE_P(ClientNames, NameCollisionReplay, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.title);
                         });

}  // namespace
