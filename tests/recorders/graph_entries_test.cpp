// The graph entry functions, reached through the interface table: the output check before any
// argument, the order of the handle and pointer checks with their messages, graph keys that
// collide, records left registered after failed recordings, subgraph and retrieved handles taken
// by the graph-handle entries, handles that die with their context, and the two entries of slots
// 51 to 53 that record nothing.
#include "core/entries/graph_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/recorders/graph_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::apiHandle;
using dolvan_test::blockOf;
using dolvan_test::GraphConfigs;
using dolvan_test::table;

const char kGraphHandleNull[] = "Provided graph handle is NULL";
const char kNoGraph[] = "No graph associated with the provided handle";

class GraphEntries : public dolvan_test::GraphRecordingTest {};

// Without a working output every recorded graph entry answers 4000 before its arguments.
TEST(GraphEntriesWithoutOutput, OutputFailureComesFirst) {
  dolvan_test::ScratchDir scratch;
  dolvan_test::captureLogs();
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);  // the source file cannot be opened
  const auto& t = table();
  Vyl_OpConfig_t op{};
  EXPECT_EQ(t.graphCreate(nullptr, nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.graphCreateSubgraph(nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.graphSetConfig(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.graphAddNode(nullptr, op), 4000u);
  EXPECT_EQ(t.graphFinalize(nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.graphRetrieve(nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.graphExecute(nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.reserved53(nullptr, nullptr), 4000u);
  EXPECT_FALSE(dolvan_test::containsText(dolvan_test::takeLogTexts(), kGraphHandleNull));
  EXPECT_FALSE(DolvanRecorder::getInstance().isInitialized());
}

// graphCreate and graphRetrieve: context handle first, then the context, then the pointers.
TEST_F(GraphEntries, CreateAndRetrieveCheckTheContextBeforeTheirPointers) {
  const auto& t = table();
  Vyl_GraphHandle_t out = apiHandle<Vyl_GraphHandle_t>(42);
  const Vyl_ContextHandle_t unknown = apiHandle<Vyl_ContextHandle_t>(0x1234);
  const struct {
    Vyl_ContextHandle_t context;
    const char* name;
    Vyl_GraphHandle_t* out;
    Vyl_ErrorHandle_t code;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, &out, 5002, "Provided context handle is NULL"},
      {unknown, "net", nullptr, 6001, "No context associated with the provided handle"},
      {context_, nullptr, &out, 6000, "Provided graph handle or graph name is NULL"},
      {context_, "net", nullptr, 6000, "Provided graph handle or graph name is NULL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.graphCreate(c.context, c.name, nullptr, c.out), c.code) << c.message;
    EXPECT_EQ(logs(), std::vector<std::string>{c.message});
    EXPECT_EQ(t.graphRetrieve(c.context, c.name, c.out), c.code) << c.message;
    EXPECT_EQ(logs(), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(out, apiHandle<Vyl_GraphHandle_t>(42));  // untouched by every refusal
  EXPECT_EQ(newBlocks(), "");
  // The refused retrieve with a NULL out-pointer registered nothing.
  EXPECT_NE(newGraph("net"), nullptr);
}

// A second graph whose key is taken (the same name, or another with the same identifier form)
// returns 6003 with the client's name in the message and 0 in the out-pointer.
TEST_F(GraphEntries, CollidingKeysAreRefused) {
  ASSERT_NE(newGraph("net"), nullptr);
  ASSERT_NE(newGraph("a-b"), nullptr);
  mark();
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"net", "Graph with name net already exists within the context"},
      {"a b", "Graph with name a b already exists within the context"},
  };
  for (const auto& c : cases) {
    Vyl_GraphHandle_t out = apiHandle<Vyl_GraphHandle_t>(42);
    EXPECT_EQ(table().graphCreate(context_, c.name, nullptr, &out), 6003u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(logs(), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(newBlocks(), "");
  // Keys are per context.
  EXPECT_NE(newGraph("net", newContext()), nullptr);
}

// A refused configuration leaves no graph and no key: the same name then creates the graph.
TEST_F(GraphEntries, RefusedCreateLeavesTheNameFree) {
  GraphConfigs bad;
  bad.option(7);
  Vyl_GraphHandle_t out = apiHandle<Vyl_GraphHandle_t>(42);
  EXPECT_EQ(table().graphCreate(context_, "net", bad.get(), &out), 6000u);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(DolvanRecorder::getInstance()
                  .getContext(dolvan::handleValue(context_))
                  ->getGraphVarNames()
                  .empty());
  GraphConfigs good;
  good.priority(1);
  EXPECT_EQ(table().graphCreate(context_, "net", good.get(), &out), 0u);
  EXPECT_NE(out, nullptr);
  EXPECT_NE(newBlocks().find("Vyl_GraphHandle_t context_0_net;"), std::string::npos);
}

TEST_F(GraphEntries, RetrieveOfACreatedGraphRegistersNoNewGraph) {
  Vyl_GraphHandle_t graph = newGraph("net");
  const std::size_t graphs = DolvanRecorder::getInstance()
                                 .getContext(dolvan::handleValue(context_))
                                 ->getGraphVarNames()
                                 .size();
  Vyl_GraphHandle_t retrieved = nullptr;
  ASSERT_EQ(table().graphRetrieve(context_, "net", &retrieved), 0u);
  EXPECT_EQ(retrieved, graph);
  EXPECT_EQ(DolvanRecorder::getInstance()
                .getContext(dolvan::handleValue(context_))
                ->getGraphVarNames()
                .size(),
            graphs);
}

// The five graph-handle entries: handle 0, then a handle that was never handed out.
TEST_F(GraphEntries, GraphHandleEntriesRefuseNullAndUnknownHandles) {
  const auto& t = table();
  Vyl_OpConfig_t op{};
  const Vyl_GraphHandle_t unknown = apiHandle<Vyl_GraphHandle_t>(0x4321);
  for (const Vyl_GraphHandle_t graph : {Vyl_GraphHandle_t{nullptr}, unknown}) {
    const std::vector<std::string> message{graph == nullptr ? kGraphHandleNull : kNoGraph};
    // The handle is tested before the subgraph's name and out-pointer.
    EXPECT_EQ(t.graphCreateSubgraph(graph, nullptr, nullptr), 6001u);
    EXPECT_EQ(logs(), message);
    EXPECT_EQ(t.graphSetConfig(graph, nullptr), 6001u);
    EXPECT_EQ(logs(), message);
    EXPECT_EQ(t.graphAddNode(graph, op), 6001u);
    EXPECT_EQ(logs(), message);
    EXPECT_EQ(t.graphFinalize(graph, nullptr, nullptr), 6001u);
    EXPECT_EQ(logs(), message);
    EXPECT_EQ(t.graphExecute(graph, nullptr, 0, nullptr, 0, nullptr, nullptr), 6001u);
    EXPECT_EQ(logs(), message);
  }
  EXPECT_EQ(newBlocks(), "");
}

// A subgraph's handle is mapped to the parent's context, so every graph-handle entry takes it,
// including a subgraph of a subgraph.
TEST_F(GraphEntries, SubgraphHandlesAreAcceptedByTheGraphEntries) {
  Vyl_GraphHandle_t graph = newGraph("net");
  Vyl_GraphHandle_t sub = nullptr;
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 0u);
  Vyl_OpConfig_t op{};
  op.version = 1;
  op.v1.name = "op";
  EXPECT_EQ(table().graphSetConfig(sub, nullptr), 0u);
  EXPECT_EQ(table().graphAddNode(sub, op), 0u);
  EXPECT_EQ(table().graphFinalize(sub, nullptr, nullptr), 0u);
  EXPECT_EQ(table().graphExecute(sub, nullptr, 0, nullptr, 0, nullptr, nullptr), 0u);
  Vyl_GraphHandle_t subsub = nullptr;
  ASSERT_EQ(table().graphCreateSubgraph(sub, "deeper", &subsub), 0u);
  EXPECT_EQ(table().graphFinalize(subsub, nullptr, nullptr), 0u);
  EXPECT_NE(newBlocks().find("interface.graphCreateSubgraph(context_0_sub, \"deeper\", "
                             "&context_0_deeper));"),
            std::string::npos);
}

TEST_F(GraphEntries, SubgraphNameChecks) {
  Vyl_GraphHandle_t graph = newGraph("a b");
  mark();
  Vyl_GraphHandle_t sub = apiHandle<Vyl_GraphHandle_t>(42);
  EXPECT_EQ(table().graphCreateSubgraph(graph, nullptr, &sub), 6000u);
  EXPECT_EQ(sub, apiHandle<Vyl_GraphHandle_t>(42));
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided subgraph handle or subgraph name is NULL"});
  EXPECT_EQ(table().graphCreateSubgraph(graph, "sub", nullptr), 6000u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided subgraph handle or subgraph name is NULL"});
  EXPECT_EQ(table().graphCreateSubgraph(graph, "a-b", &sub), 6003u);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(logs(),
            std::vector<std::string>{"Graph with name a-b already exists within the context"});
  EXPECT_EQ(newBlocks(), "");
  // And a subgraph's key is taken for graphCreate.
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 0u);
  Vyl_GraphHandle_t out = nullptr;
  EXPECT_EQ(table().graphCreate(context_, "sub", nullptr, &out), 6003u);
}

// Once the context is freed its graphs' handles lead nowhere.
TEST_F(GraphEntries, GraphHandlesDieWithTheirContext) {
  Vyl_GraphHandle_t graph = newGraph("net");
  Vyl_GraphHandle_t sub = nullptr;
  ASSERT_EQ(table().graphCreateSubgraph(graph, "sub", &sub), 0u);
  ASSERT_EQ(table().contextFree(context_, nullptr), 0u);
  logs();
  EXPECT_EQ(table().graphFinalize(graph, nullptr, nullptr), 6001u);
  EXPECT_EQ(table().graphFinalize(sub, nullptr, nullptr), 6001u);
  EXPECT_EQ(logs(), (std::vector<std::string>{kNoGraph, kNoGraph}));
}

// Slots 51 and 52: no output check, no message, the handle is not looked up.
TEST(GraphListNotSupported, AnswersFromItsArgumentsAlone) {
  dolvan_test::ScratchDir scratch;
  dolvan_test::captureLogs();
  const Vyl_GraphHandle_t graph = apiHandle<Vyl_GraphHandle_t>(0x999);  // names no graph
  const Vyl_VersionedRecord_t v0{0};
  const Vyl_VersionedRecord_t v1{1};
  const Vyl_VersionedRecord_t v2{2};
  const Vyl_VersionedRecord_t* list0[] = {&v0};
  const Vyl_VersionedRecord_t* list1[] = {&v1, &v2};
  const Vyl_VersionedRecord_t* list2[] = {&v2, &v0};
  const Vyl_VersionedRecord_t* nullFirst[] = {nullptr, &v0};
  const struct {
    Vyl_GraphHandle_t graph;
    const Vyl_VersionedRecord_t** records;
    std::uint32_t count;
    Vyl_ErrorHandle_t code;
  } cases[] = {
      {nullptr, nullptr, 1, 6001}, {graph, nullptr, 1, 6000}, {graph, list1, 0, 6000},
      {graph, list0, 1, 1000},     {graph, list1, 2, 1000},   {graph, list2, 2, 6000},
      {graph, nullFirst, 2, 6000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table().reserved51(c.graph, c.records, c.count), c.code);
    EXPECT_EQ(table().reserved52(c.graph, c.records, c.count), c.code);
  }
  EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{});
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));
}

// Slot 53: after the output check; 0 for a list whose first entry is NULL.
TEST_F(GraphEntries, PointerListNotSupported) {
  const Vyl_GraphHandle_t graph = apiHandle<Vyl_GraphHandle_t>(0x999);
  const Vyl_VersionedRecord_t v0{0};
  const Vyl_VersionedRecord_t v1{1};
  const Vyl_VersionedRecord_t* list0[] = {&v0, nullptr};
  const Vyl_VersionedRecord_t* list1[] = {&v1, nullptr};
  const Vyl_VersionedRecord_t* empty[] = {nullptr};
  EXPECT_EQ(table().reserved53(nullptr, list0), 6001u);
  EXPECT_EQ(logs(), std::vector<std::string>{kGraphHandleNull});
  EXPECT_EQ(table().reserved53(graph, nullptr), 6000u);
  EXPECT_EQ(table().reserved53(graph, empty), 0u);
  EXPECT_EQ(table().reserved53(graph, list0), 1000u);
  EXPECT_EQ(table().reserved53(graph, list1), 6000u);
  EXPECT_EQ(logs(), std::vector<std::string>{});
  EXPECT_EQ(newBlocks(), "");
}

}  // namespace
