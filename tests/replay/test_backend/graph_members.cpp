// The graph members of the test backend. graphCreate and graphCreateSubgraph hand out fresh
// handles and remember each graph under its context and name, so graphRetrieve hands out the
// graph's existing handle, as a real backend does (a fresh one for a name it has not seen, such as
// a graph of a context made from a binary). Every argument is traced: configuration lists, op
// configs and execute tensors followed through their pointers, data as length and checksum.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "tests/replay/graph_trace.h"
#include "tests/replay/test_backend/test_backend.h"
#include "tests/replay/trace_api.h"

namespace dolvan_replay {
namespace {

using HandleValue = std::uintptr_t;

// Guarded by backendMutex().
std::map<std::pair<HandleValue, std::string>, HandleValue>& graphsByName() {
  static std::map<std::pair<HandleValue, std::string>, HandleValue> graphs;
  return graphs;
}
std::map<HandleValue, HandleValue>& contextOfGraph() {
  static std::map<HandleValue, HandleValue> contexts;
  return contexts;
}

template <typename Handle>
HandleValue valueOf(Handle handle) {
  return reinterpret_cast<HandleValue>(handle);
}

// A new graph handle, remembered under its context and name (a NULL name is not remembered).
Vyl_GraphHandle_t newGraph(HandleValue context, const char* name) {
  const Vyl_GraphHandle_t graph = freshHandle<Vyl_GraphHandle_t>();
  std::lock_guard<std::mutex> lock(backendMutex());
  contextOfGraph()[valueOf(graph)] = context;
  if (name != nullptr) graphsByName()[{context, name}] = valueOf(graph);
  return graph;
}

Vyl_ErrorHandle_t graphCreate(Vyl_ContextHandle_t context, const char* graphName,
                              const VylGraph_Config_t** config, Vyl_GraphHandle_t* graph) {
  if (graph != nullptr) *graph = newGraph(valueOf(context), graphName);
  traceCall("graphCreate", [&](TraceLine& line) {
    line.handle("context", context).str("graphName", graphName);
    appendGraphConfigs(line, "config", config);
    traceOutHandle(line, "graph", graph);
  });
  return 0;
}

Vyl_ErrorHandle_t graphCreateSubgraph(Vyl_GraphHandle_t graph, const char* graphName,
                                      Vyl_GraphHandle_t* subgraph) {
  HandleValue context = 0;
  {
    std::lock_guard<std::mutex> lock(backendMutex());
    const auto it = contextOfGraph().find(valueOf(graph));
    if (it != contextOfGraph().end()) context = it->second;
  }
  if (subgraph != nullptr) *subgraph = newGraph(context, graphName);
  traceCall("graphCreateSubgraph", [&](TraceLine& line) {
    line.handle("graph", graph).str("graphName", graphName);
    traceOutHandle(line, "subgraph", subgraph);
  });
  return 0;
}

Vyl_ErrorHandle_t graphSetConfig(Vyl_GraphHandle_t graph, const VylGraph_Config_t** config) {
  traceCall("graphSetConfig", [&](TraceLine& line) {
    line.handle("graph", graph);
    appendGraphConfigs(line, "config", config);
  });
  return 0;
}

Vyl_ErrorHandle_t graphAddNode(Vyl_GraphHandle_t graph, Vyl_OpConfig_t opConfig) {
  traceCall("graphAddNode", [&](TraceLine& line) {
    line.handle("graph", graph);
    appendOpConfig(line, "opConfig", opConfig);
  });
  return 0;
}

Vyl_ErrorHandle_t graphFinalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile,
                                Vyl_SignalHandle_t signal) {
  traceCall("graphFinalize", [&](TraceLine& line) {
    line.handle("graph", graph).handle("profile", profile).handle("signal", signal);
  });
  return 0;
}

Vyl_ErrorHandle_t graphRetrieve(Vyl_ContextHandle_t context, const char* graphName,
                                Vyl_GraphHandle_t* graph) {
  bool fresh = true;
  if (graph != nullptr) {
    HandleValue known = 0;
    if (graphName != nullptr) {
      std::lock_guard<std::mutex> lock(backendMutex());
      const auto it = graphsByName().find({valueOf(context), graphName});
      if (it != graphsByName().end()) known = it->second;
    }
    fresh = known == 0;
    *graph =
        fresh ? newGraph(valueOf(context), graphName) : reinterpret_cast<Vyl_GraphHandle_t>(known);
  }
  traceCall("graphRetrieve", [&](TraceLine& line) {
    line.handle("context", context).str("graphName", graphName);
    traceOutHandle(line, "graph", graph, !fresh);
  });
  return 0;
}

Vyl_ErrorHandle_t graphExecute(Vyl_GraphHandle_t graph, const Vyl_Tensor_t* inputs,
                               uint32_t numInputs, Vyl_Tensor_t* outputs, uint32_t numOutputs,
                               Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal) {
  traceCall("graphExecute", [&](TraceLine& line) {
    line.handle("graph", graph);
    appendTensorArray(line, "inputs", inputs, numInputs);
    line.u32("numInputs", numInputs);
    appendTensorArray(line, "outputs", outputs, numOutputs);
    line.u32("numOutputs", numOutputs).handle("profile", profile).handle("signal", signal);
  });
  return 0;
}

void install(InterfaceTable& table) {
  table.graphCreate = &graphCreate;
  table.graphCreateSubgraph = &graphCreateSubgraph;
  table.graphSetConfig = &graphSetConfig;
  table.graphAddNode = &graphAddNode;
  table.graphFinalize = &graphFinalize;
  table.graphRetrieve = &graphRetrieve;
  table.graphExecute = &graphExecute;
}

[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
