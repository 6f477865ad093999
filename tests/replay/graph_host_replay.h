// The host's side of the replay tests that drive contexts, graphs and tensors through the
// interface table: each call must succeed, and each adds what the test backend must see to the
// expected trace (tensor ids as the replay hands them out, so later blocks can refer to them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/op_builder.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

class GraphHostReplay : public FamilyReplay {
 public:
  void SetUp() override { dolvan_test::captureLogs(); }

  Vyl_ContextHandle_t newContext() {
    Vyl_ContextHandle_t context = nullptr;
    EXPECT_EQ(dolvan_test::table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
    const VylContext_Config_t* const none[] = {nullptr};
    TraceLine l = line("contextCreate");
    l.handle("backend", nullptr).handle("device", nullptr);
    appendContextConfigs(l, "config", none);
    expect(l.createdHandle("*context", context));
    return context;
  }

  Vyl_GraphHandle_t newGraph(Vyl_ContextHandle_t context, const char* name) {
    Vyl_GraphHandle_t graph = nullptr;
    EXPECT_EQ(dolvan_test::table().graphCreate(context, name, nullptr, &graph), 0u);
    const VylGraph_Config_t* const none[] = {nullptr};
    TraceLine l = line("graphCreate");
    l.handle("context", context).str("graphName", name);
    appendGraphConfigs(l, "config", none);
    expect(l.createdHandle("*graph", graph));
    return graph;
  }

  // A context tensor (graph null) or a graph tensor (context null).
  void newTensor(dolvan_test::TestTensor& tensor, Vyl_ContextHandle_t context,
                 Vyl_GraphHandle_t graph) {
    const Vyl_Tensor_t passed = tensor.get();
    TraceLine l =
        line(context != nullptr ? "tensorCreateContextTensor" : "tensorCreateGraphTensor");
    if (context != nullptr) {
      EXPECT_EQ(dolvan_test::table().tensorCreateContextTensor(context, &tensor.get()), 0u);
      l.handle("context", context);
    } else {
      EXPECT_EQ(dolvan_test::table().tensorCreateGraphTensor(graph, &tensor.get()), 0u);
      l.handle("graph", graph);
    }
    appendTensor(l, "tensor", &passed);
    expect(l);
    EXPECT_NE(tensor.get().v1.id, 0u);
    ids_[tensor.get().v1.id] = testTensorId(++createdTensors_);
  }

  void addNode(Vyl_GraphHandle_t graph, Op& op) {
    EXPECT_EQ(dolvan_test::table().graphAddNode(graph, op.get()), 0u);
    TraceLine l = line("graphAddNode");
    l.handle("graph", graph);
    appendOpConfig(l, "opConfig", op.replayedWith(ids_));
    expect(l);
  }

  // backendValidateOpConfig on no backend: without a graph, ids are passed as the host's numbers.
  void validateOp(Op& op) {
    EXPECT_EQ(dolvan_test::table().backendValidateOpConfig(nullptr, op.get()), 0u);
    TraceLine l = line("backendValidateOpConfig");
    l.handle("backend", nullptr);
    appendOpConfig(l, "opConfig", op.get());
    expect(l);
  }

  void execute(Vyl_GraphHandle_t graph, std::vector<Vyl_Tensor_t> inputs,
               std::vector<Vyl_Tensor_t> outputs) {
    EXPECT_EQ(executeThroughTable(graph, inputs, outputs), 0u);
    TraceLine l = line("graphExecute");
    appendExecuteArgs(l, graph, inputs, outputs, ids_);
    expect(l);
  }

 protected:
  TensorIds ids_;
  std::uint32_t createdTensors_ = 0;
};

}  // namespace dolvan_replay
