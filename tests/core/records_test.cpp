// The handle records: names and handles of contexts, devices and profiles, graphs and their keys,
// tensor names and ids, and the graph-to-context map.
#include "core/records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/dolvan_recorder.h"
#include "tests/core/core_test_support.h"

namespace {

using dolvan::DolvanContext;
using dolvan::DolvanRecorder;
using dolvan::Handle;

Vyl_Tensor_t tensorNamed(const char* name, Vyl_TensorVersion_t version = VYL_TENSOR_VERSION_1) {
  Vyl_Tensor_t tensor{};
  tensor.version = version;
  tensor.v1.name = name;  // the same place in both version structs
  tensor.v1.id = 77;
  return tensor;
}

TEST(Records, CreatedRecordsAreNamedPerKindWithDistinctHandles) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  std::set<Handle> handles;
  for (int i = 0; i < 3; ++i) {
    const Handle handle = recorder.createContext();
    ASSERT_NE(handle, 0u);
    handles.insert(handle);
    EXPECT_EQ(recorder.getContext(handle)->getVarName(), "context_" + std::to_string(i));
  }
  EXPECT_EQ(handles.size(), 3u);
  const Handle device = recorder.createDevice();
  EXPECT_EQ(recorder.getDevice(device)->varName, "device_0");
  const Handle profile = recorder.createProfile();
  EXPECT_EQ(recorder.getProfile(profile)->varName, "profile_0");
  EXPECT_EQ(recorder.getDevice(profile), nullptr);  // each kind has its own registry

  EXPECT_EQ(recorder.removeDevice(device), 1u);
  EXPECT_EQ(recorder.removeDevice(device), 0u);
  EXPECT_EQ(recorder.getDevice(device), nullptr);
  EXPECT_EQ(recorder.getDevice(0), nullptr);
  EXPECT_EQ(recorder.getDevice(recorder.createDevice())->varName, "device_1");
}

TEST(Records, GraphVariableNamesAreTheirKeys) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> context = recorder.getContext(recorder.createContext());
  const Handle graph = context->addGraph("my graph");
  ASSERT_NE(graph, 0u);
  EXPECT_EQ(context->getGraph(graph)->getVarName(), "context_0_my_graph");
  EXPECT_EQ(context->getGraph(graph)->getGraphName(), "my graph");
  EXPECT_EQ(context->getGraph(graph)->getOwner(), context.get());
  EXPECT_FALSE(context->getGraph(graph)->isHandleDeclared());

  // Two names with one identifier form share a key; addGraph itself does not refuse them. The
  // program cannot declare one variable twice, so the second graph's variable is derived.
  const Handle again = context->addGraph("my-graph");
  EXPECT_NE(again, graph);
  EXPECT_EQ(context->getGraph(again)->getKey(), "context_0_my_graph");
  EXPECT_EQ(context->getGraph(again)->getVarName(), "context_0_my_graph_0");
  EXPECT_EQ(context->getGraphVarNames(), std::set<std::string>{"context_0_my_graph"});

  const Handle found = context->getGraphHandleByName("context_0_my_graph");
  EXPECT_TRUE(found == graph || found == again);
  EXPECT_EQ(context->getGraphHandleByName("my graph"), dolvan::nullObjectHandle);
  EXPECT_EQ(context->getGraph(dolvan::nullObjectHandle), nullptr);
  EXPECT_EQ(context->getGraphHandleByName("context_0_my_grap"), dolvan::nullObjectHandle);
}

TEST(Records, GraphLookupGoesThroughItsContext) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const Handle contextHandle = recorder.createContext();
  std::shared_ptr<DolvanContext> context = recorder.getContext(contextHandle);
  const Handle graph = context->addGraph("g");
  EXPECT_EQ(recorder.getGraph(graph), nullptr);  // not handed out yet
  EXPECT_EQ(recorder.getContextOfGraph(graph), 0u);
  recorder.setGraphContext(graph, contextHandle);
  EXPECT_EQ(recorder.getContextOfGraph(graph), contextHandle);
  const std::shared_ptr<dolvan::DolvanGraph> record = recorder.getGraph(graph);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getVarName(), "context_0_g");

  // The context is freed: the mapping no longer leads anywhere, but a graph already held keeps
  // its owner alive.
  context.reset();
  ASSERT_EQ(recorder.removeContext(contextHandle), 1u);
  EXPECT_EQ(recorder.getGraph(graph), nullptr);
  EXPECT_EQ(record->getOwner()->getVarName(), "context_0");
  recorder.eraseGraphsOfContext(contextHandle);
  EXPECT_EQ(recorder.getContextOfGraph(graph), 0u);
}

TEST(Records, EraseGraphsOfContextKeepsOtherContextsGraphs) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const Handle a = recorder.createContext();
  const Handle b = recorder.createContext();
  recorder.setGraphContext(100, a);
  recorder.setGraphContext(101, b);
  recorder.setGraphContext(102, a);
  recorder.setGraphContext(101, a);  // replaces the earlier mapping
  recorder.setGraphContext(103, b);
  recorder.eraseGraphsOfContext(a);
  EXPECT_EQ(recorder.getContextOfGraph(100), 0u);
  EXPECT_EQ(recorder.getContextOfGraph(101), 0u);
  EXPECT_EQ(recorder.getContextOfGraph(103), b);
}

TEST(Records, TensorNamesCountPerRecord) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> context = recorder.getContext(recorder.createContext());
  const std::shared_ptr<dolvan::DolvanGraph> graph = context->getGraph(context->addGraph("g"));
  dolvan::DolvanTensor* first = context->createTensorName();
  EXPECT_EQ(first->varName, "context_0_tensor_0");
  EXPECT_EQ(graph->createTensorName()->varName, "context_0_g_tensor_0");
  EXPECT_EQ(context->createTensorName()->varName, "context_0_tensor_1");
  for (int i = 0; i < 100; ++i) context->createTensorName();  // the list grows...
  EXPECT_EQ(first->varName, "context_0_tensor_0");            // ...without moving its names
}

TEST(Records, TensorIdsAreSharedByAllContextsAndWrittenIntoTheClientsTensor) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> a = recorder.getContext(recorder.createContext());
  const std::shared_ptr<DolvanContext> b = recorder.getContext(recorder.createContext());
  const std::shared_ptr<dolvan::DolvanGraph> graph = b->getGraph(b->addGraph("g"));

  Vyl_Tensor_t in = tensorNamed("in");
  dolvan::DolvanTensor* inName = a->createTensorName();
  EXPECT_EQ(a->registerTensor(in, inName), 0u);
  EXPECT_EQ(in.v1.id, 1u);
  Vyl_Tensor_t out = tensorNamed("out", VYL_TENSOR_VERSION_2);
  dolvan::DolvanTensor* outName = graph->createTensorName();
  EXPECT_EQ(graph->registerTensor(out, outName), 0u);
  EXPECT_EQ(out.v2.id, 2u);

  EXPECT_EQ(a->getTensor(1), inName);
  EXPECT_EQ(b->getTensor(2), outName);  // graph tensors live in their context's map
  EXPECT_EQ(graph->getTensor(2), outName);
  EXPECT_EQ(a->getTensor(2), nullptr);
  EXPECT_TRUE(b->hasTensorName("out"));

  // The same client name again: a new id, one entry in the name set.
  Vyl_Tensor_t repeat = tensorNamed("in");
  EXPECT_EQ(a->registerTensor(repeat, a->createTensorName()), 0u);
  EXPECT_EQ(repeat.v1.id, 3u);
}

TEST(Records, TensorWithoutNameIsNeverReadThrough) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> context = recorder.getContext(recorder.createContext());
  Vyl_Tensor_t unnamed = tensorNamed(nullptr);
  EXPECT_EQ(context->registerTensor(unnamed, context->createTensorName()), 0u);
  EXPECT_EQ(unnamed.v1.id, 1u);
  EXPECT_FALSE(context->hasTensorName(""));  // no name enters the set
}

// After the id counter wrapped, an id can come round again: refused by name.
TEST(Records, RepeatedIdIsRefusedByName) {
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> context = recorder.getContext(recorder.createContext());
  Vyl_Tensor_t first = tensorNamed("x");
  ASSERT_EQ(context->registerTensor(first, context->createTensorName()), 0u);
  Vyl_Tensor_t second = tensorNamed("y");
  ASSERT_EQ(context->registerTensor(second, context->createTensorName()), 0u);

  struct Case {
    const char* name;
    Vyl_ErrorHandle_t code;
    std::string message;
  };
  const Case cases[] = {
      {"x", 7003, "Tensor with name x already exists in the context.\n"},
      {"z", 7006, "Tensor name hash collision occurred, tensor with name z must be renamed.\n"},
      {nullptr, 7006,
       "Tensor name hash collision occurred, tensor with name (null) must be renamed.\n"},
  };
  for (const Case& c : cases) {
    dolvan::nextTensorId = 1;  // as if the counter had come round
    Vyl_Tensor_t tensor = tensorNamed(c.name);
    EXPECT_EQ(context->registerTensor(tensor, context->createTensorName()), c.code);
    EXPECT_EQ(tensor.v1.id, 77u);  // left as the client passed it
    EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(context->getTensor(1)->varName, "context_0_tensor_0");
}

}  // namespace
