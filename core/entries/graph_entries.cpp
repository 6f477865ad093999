#include "core/entries/graph_entries.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/handle_lookup.h"
#include "core/entries/recorded_entry.h"
#include "core/records.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/graph_recorders.h"
#include "recorders/prepared_node.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kNotSupported = VYL_COMMON_ERROR_NOT_SUPPORTED;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;
constexpr Vyl_ErrorHandle_t kGraphInvalidArgument = 6000;
constexpr Vyl_ErrorHandle_t kGraphNameTaken = 6003;
constexpr Vyl_ErrorHandle_t kGraphGeneralError = 6999;

// The frame of every graph entry that records (recorded_entry.h); an unexpected failure becomes
// a logged 6999.
template <typename Body>
Vyl_ErrorHandle_t runGraphEntry(const char* member, Body&& body) noexcept {
  return runRecordedEntry({member, kGraphGeneralError}, std::forward<Body>(body));
}

// The graph-handle entries' steps 2 and 3 (withGraph), then `body(record, handle)`.
template <typename Body>
Vyl_ErrorHandle_t onGraph(const char* member, Vyl_GraphHandle_t graph, Body&& body) noexcept {
  return runGraphEntry(member, [&](DolvanRecorder& recorder) {
    const Handle handle = handleValue(graph);
    return withGraph(recorder, handle, [&](DolvanGraph& record) { return body(record, handle); });
  });
}

// The checks that graphCreate and graphRetrieve share (their steps 2 to 4), then
// `body(recorder, context record)`: context handle 0 gives 5002, an unknown context 6001, a NULL
// name or out-pointer 6000.
template <typename Body>
Vyl_ErrorHandle_t onContextAndName(const char* member, Vyl_ContextHandle_t context,
                                   const char* graphName, const Vyl_GraphHandle_t* graph,
                                   Body&& body) noexcept {
  return runGraphEntry(member, [&](DolvanRecorder& recorder) {
    return withContext(recorder, handleValue(context), kGraphInvalidHandle,
                       [&](DolvanContext& record) -> Vyl_ErrorHandle_t {
                         if (graphName == nullptr || graph == nullptr) {
                           DOLVAN_LOG_ERROR("Provided graph handle or graph name is NULL");
                           return kGraphInvalidArgument;
                         }
                         return body(recorder, record);
                       });
  });
}

// "<context var>_" + the identifier form of the name: the graph's key, for the duplicate test and
// the lookup by name (its variable name too, unless another declaration held that name).
std::string graphKey(const DolvanContext& context, const char* graphName) {
  std::string key = context.getVarName();
  key += '_';
  appendIdentifier(key, graphName);
  return key;
}

// Registers a graph made by DolvanContext::newGraph, once its block is written; its handle, or 0
// (logged).
Handle registerGraph(DolvanContext& context, std::shared_ptr<DolvanGraph> graph) {
  const Handle handle = context.addGraph(std::move(graph));
  if (handle == 0) DOLVAN_LOG_ERROR("Could not create a new graph");
  return handle;
}

// The first word of the record that a list's first element points to.
std::uint32_t firstWord(const Vyl_VersionedRecord_t* record) {
  return record->version;
}

}  // namespace

Vyl_ErrorHandle_t graphCreate(Vyl_ContextHandle_t context, const char* graphName,
                              const VylGraph_Config_t** config, Vyl_GraphHandle_t* graph) {
  return onContextAndName(
      "graphCreate", context, graphName, graph,
      [&](DolvanRecorder& recorder, DolvanContext& record) -> Vyl_ErrorHandle_t {
        *graph = nullptr;
        if (record.getGraphVarNames().count(graphKey(record, graphName)) != 0) {
          DOLVAN_LOG_ERROR("Graph with name %s already exists within the context", graphName);
          return kGraphNameTaken;
        }
        // The graph joins its context only once its block is written: a failed create leaves
        // its name free for the retry.
        std::shared_ptr<DolvanGraph> newGraph = record.newGraph(graphName);
        const Vyl_ErrorHandle_t result = recordGraphCreate(*newGraph, config, record.getVarName());
        if (result != 0) return result;
        const Handle handle = registerGraph(record, std::move(newGraph));
        if (handle == 0) return kNoRecord;
        *graph = toApiHandle<Vyl_GraphHandle_t>(handle);
        recorder.setGraphContext(handle, handleValue(context));
        return 0;
      });
}

Vyl_ErrorHandle_t graphCreateSubgraph(Vyl_GraphHandle_t graph, const char* graphName,
                                      Vyl_GraphHandle_t* subgraph) {
  return onGraph("graphCreateSubgraph", graph, [&](DolvanGraph& parent, Handle parentHandle) {
    return createSubgraph(parent, parentHandle, graphName, subgraph);
  });
}

Vyl_ErrorHandle_t graphSetConfig(Vyl_GraphHandle_t graph, const VylGraph_Config_t** config) {
  return onGraph("graphSetConfig", graph,
                 [&](DolvanGraph& record, Handle) { return recordGraphSetConfig(record, config); });
}

Vyl_ErrorHandle_t graphAddNode(Vyl_GraphHandle_t graph, Vyl_OpConfig_t opConfig) {
  // Composed before the call lock, so that threads adding nodes compose them at the same time;
  // under the lock only the names, the graph's tensor references and the write remain.
  const PreparedNodeScope prepared(graph, opConfig);
  return onGraph("graphAddNode", graph, [&](DolvanGraph& record, Handle) {
    return recordGraphAddNode(record, &opConfig, prepared.node());
  });
}

Vyl_ErrorHandle_t graphFinalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile,
                                Vyl_SignalHandle_t signal) {
  return onGraph("graphFinalize", graph, [&](DolvanGraph& record, Handle) {
    return recordGraphFinalize(record, handleValue(profile), handleValue(signal));
  });
}

Vyl_ErrorHandle_t graphExecute(Vyl_GraphHandle_t graph, const Vyl_Tensor_t* inputs,
                               uint32_t numInputs, Vyl_Tensor_t* outputs, uint32_t numOutputs,
                               Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal) {
  return onGraph("graphExecute", graph, [&](DolvanGraph& record, Handle) {
    return recordGraphExecute(record, inputs, numInputs, outputs, numOutputs, handleValue(profile),
                              handleValue(signal));
  });
}

Vyl_ErrorHandle_t graphRetrieve(Vyl_ContextHandle_t context, const char* graphName,
                                Vyl_GraphHandle_t* graph) {
  return onContextAndName(
      "graphRetrieve", context, graphName, graph,
      [&](DolvanRecorder& recorder, DolvanContext& record) -> Vyl_ErrorHandle_t {
        Handle handle = record.getGraphHandleByName(graphKey(record, graphName));
        std::shared_ptr<DolvanGraph> found = record.getGraph(handle);
        // A graph first met here (one of a context made from a binary) joins the context only
        // once its block is written, and a failed retrieve hands out nothing: the program
        // declares no variable for it.
        const bool firstMet = !found;
        if (firstMet) found = record.newGraph(graphName);
        const Vyl_ErrorHandle_t result =
            recordGraphRetrieve(*found, record.getVarName(), graphName);
        if (result != 0) return result;
        if (firstMet) {
          handle = registerGraph(record, std::move(found));
          if (handle == 0) return kNoRecord;
        }
        *graph = toApiHandle<Vyl_GraphHandle_t>(handle);
        recorder.setGraphContext(handle, handleValue(context));
        return 0;
      });
}

Vyl_ErrorHandle_t graphListNotSupported(Vyl_GraphHandle_t graph,
                                        const Vyl_VersionedRecord_t** records,
                                        uint32_t numRecords) {
  if (graph == nullptr) return kGraphInvalidHandle;
  if (records == nullptr || numRecords == 0) return kGraphInvalidArgument;
  // A NULL first element is an invalid argument like a NULL array; it is never read through.
  if (records[0] == nullptr) return kGraphInvalidArgument;
  const std::uint32_t word = firstWord(records[0]);
  return word == 0 || word == 1 ? kNotSupported : kGraphInvalidArgument;
}

Vyl_ErrorHandle_t graphPointerListNotSupported(Vyl_GraphHandle_t graph,
                                               const Vyl_VersionedRecord_t** records) {
  return runGraphEntry("graphPointerListNotSupported", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    if (graph == nullptr) {
      DOLVAN_LOG_ERROR("Provided graph handle is NULL");
      return kGraphInvalidHandle;
    }
    if (records == nullptr) return kGraphInvalidArgument;
    if (records[0] == nullptr) return 0;
    return firstWord(records[0]) == 0 ? kNotSupported : kGraphInvalidArgument;
  });
}

}  // namespace dolvan
