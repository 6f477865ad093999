#include "core/entries/graph_entries.h"

#include <memory>
#include <string>

#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/graph_recorders.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kNotSupported = VYL_COMMON_ERROR_NOT_SUPPORTED;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;
constexpr Vyl_ErrorHandle_t kOutputNotOpen = 4000;
constexpr Vyl_ErrorHandle_t kContextHandleNull = 5002;
constexpr Vyl_ErrorHandle_t kGraphInvalidArgument = 6000;
constexpr Vyl_ErrorHandle_t kGraphInvalidHandle = 6001;
constexpr Vyl_ErrorHandle_t kGraphNameTaken = 6003;
constexpr Vyl_ErrorHandle_t kGraphGeneralError = 6999;

// The frame of every graph entry that records: call lock, output check, then `body` with the
// recorder; an exception (allocation failure) becomes a logged 6999.
template <typename Body>
Vyl_ErrorHandle_t runEntry(const char* member, Body&& body) noexcept {
  try {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputNotOpen;
    return body(recorder);
  } catch (...) {
    try {
      DOLVAN_LOG_ERROR("%s: unexpected internal failure", member);
    } catch (...) {
    }
    return kGraphGeneralError;
  }
}

// The graph-handle entries' steps 2 and 3, then `body(record)`. The shared record also keeps its
// owning context alive for the rest of the call.
template <typename Body>
Vyl_ErrorHandle_t onGraph(const char* member, Vyl_GraphHandle_t graph, Body&& body) noexcept {
  return runEntry(member, [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const Handle handle = handleValue(graph);
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Provided graph handle is NULL");
      return kGraphInvalidHandle;
    }
    const std::shared_ptr<DolvanGraph> record = recorder.getGraph(handle);
    if (!record) {
      DOLVAN_LOG_ERROR("No graph associated with the provided handle");
      return kGraphInvalidHandle;
    }
    return body(*record, handle);
  });
}

// The checks that graphCreate and graphRetrieve share (their steps 2 to 4): the context record,
// or null with `failure` set.
std::shared_ptr<DolvanContext> checkContextAndName(DolvanRecorder& recorder,
                                                   Vyl_ContextHandle_t context,
                                                   const char* graphName,
                                                   const Vyl_GraphHandle_t* graph,
                                                   Vyl_ErrorHandle_t& failure) {
  const Handle handle = handleValue(context);
  if (handle == 0) {
    DOLVAN_LOG_ERROR("Provided context handle is NULL");
    failure = kContextHandleNull;
    return nullptr;
  }
  std::shared_ptr<DolvanContext> record = recorder.getContext(handle);
  if (!record) {
    DOLVAN_LOG_ERROR("No context associated with the provided handle");
    failure = kGraphInvalidHandle;
    return nullptr;
  }
  if (graphName == nullptr || graph == nullptr) {
    DOLVAN_LOG_ERROR("Provided graph handle or graph name is NULL");
    failure = kGraphInvalidArgument;
    return nullptr;
  }
  return record;
}

// "<context var>_" + the identifier form of the name: the graph's key, for the duplicate test and
// the lookup by name (its variable name too, unless another declaration held that name).
std::string graphKey(const DolvanContext& context, const char* graphName) {
  std::string key = context.getVarName();
  key += '_';
  appendIdentifier(key, graphName);
  return key;
}

// Registers a new graph of `graphName` in the context; its handle and record, or null (logged).
std::shared_ptr<DolvanGraph> addGraph(DolvanContext& context, const char* graphName,
                                      Handle& handle) {
  handle = context.addGraph(graphName);
  std::shared_ptr<DolvanGraph> record = handle == 0 ? nullptr : context.getGraph(handle);
  if (!record) DOLVAN_LOG_ERROR("Could not create a new graph");
  return record;
}

// The first word of the record that a list's first element points to.
std::uint32_t firstWord(const Vyl_VersionedRecord_t* record) {
  return record->version;
}

}  // namespace

Vyl_ErrorHandle_t graphCreate(Vyl_ContextHandle_t context, const char* graphName,
                              const VylGraph_Config_t** config, Vyl_GraphHandle_t* graph) {
  return runEntry("graphCreate", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    Vyl_ErrorHandle_t failure = 0;
    const std::shared_ptr<DolvanContext> record =
        checkContextAndName(recorder, context, graphName, graph, failure);
    if (!record) return failure;
    *graph = nullptr;
    if (record->getGraphVarNames().count(graphKey(*record, graphName)) != 0) {
      DOLVAN_LOG_ERROR("Graph with name %s already exists within the context", graphName);
      return kGraphNameTaken;
    }
    Handle handle = 0;
    const std::shared_ptr<DolvanGraph> newGraph = addGraph(*record, graphName, handle);
    if (!newGraph) return kNoRecord;
    const Vyl_ErrorHandle_t result = recordGraphCreate(*newGraph, config, record->getVarName());
    if (result == 0) {
      *graph = toApiHandle<Vyl_GraphHandle_t>(handle);
      recorder.setGraphContext(handle, handleValue(context));
    }
    return result;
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
  return onGraph("graphAddNode", graph, [&](DolvanGraph& record, Handle) {
    return recordGraphAddNode(record, &opConfig);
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
  return runEntry("graphRetrieve", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    Vyl_ErrorHandle_t failure = 0;
    const std::shared_ptr<DolvanContext> record =
        checkContextAndName(recorder, context, graphName, graph, failure);
    if (!record) return failure;
    Handle handle = record->getGraphHandleByName(graphKey(*record, graphName));
    std::shared_ptr<DolvanGraph> found = record->getGraph(handle);
    if (!found) {
      found = addGraph(*record, graphName, handle);
      if (!found) return kNoRecord;
    }
    // Handed out before recording: the graph exists in the context whatever the block does.
    *graph = toApiHandle<Vyl_GraphHandle_t>(handle);
    recorder.setGraphContext(handle, handleValue(context));
    return recordGraphRetrieve(*found, record->getVarName(), graphName);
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
  return runEntry("graphPointerListNotSupported", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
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
