// The context and graph handles that entries are given, resolved to their records the one way
// every family does it: handle 0 and a handle that leads to no record are refused with a log
// line (error level) and a code, and nothing else happens. Called with the call lock held.
#pragma once

#include <memory>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "log/logger.h"

namespace dolvan {

constexpr Vyl_ErrorHandle_t kContextInvalidHandle = 5002;
constexpr Vyl_ErrorHandle_t kGraphInvalidHandle = 6001;

// `body(DolvanContext&)` on the record behind `context`. Handle 0: "Provided context handle is
// NULL", 5002; a handle that names no context: "No context associated with the provided handle",
// `unknownCode` (5002 for the context and tensor entries, 6001 for the graph entries).
template <typename Body>
Vyl_ErrorHandle_t withContext(DolvanRecorder& recorder, Handle context,
                              Vyl_ErrorHandle_t unknownCode, Body&& body) {
  if (context == 0) {
    DOLVAN_LOG_ERROR("Provided context handle is NULL");
    return kContextInvalidHandle;
  }
  const std::shared_ptr<DolvanContext> record = recorder.getContext(context);
  if (!record) {
    DOLVAN_LOG_ERROR("No context associated with the provided handle");
    return unknownCode;
  }
  return body(*record);
}

// `body(DolvanGraph&)` on the record behind `graph`, which the shared record also keeps, with its
// owning context, alive for the rest of the call. Handle 0: "Provided graph handle is NULL";
// a handle that leads to no record (never handed out, or its context freed): "No graph
// associated with the provided handle"; 6001 for both.
template <typename Body>
Vyl_ErrorHandle_t withGraph(DolvanRecorder& recorder, Handle graph, Body&& body) {
  if (graph == 0) {
    DOLVAN_LOG_ERROR("Provided graph handle is NULL");
    return kGraphInvalidHandle;
  }
  const std::shared_ptr<DolvanGraph> record = recorder.getGraph(graph);
  if (!record) {
    DOLVAN_LOG_ERROR("No graph associated with the provided handle");
    return kGraphInvalidHandle;
  }
  return body(*record);
}

}  // namespace dolvan
