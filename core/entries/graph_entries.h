// The graph members of the interface table (slots 15 to 21) and the two graph entries that record
// nothing (slots 51 to 53).
//
// Every recorded entry takes the recorder's call lock for the whole call, runs the output check
// (4000 before any argument is looked at), checks its handle and pointer arguments, finds or
// creates the graph record and hands the call to its recorder (recorders/graph_recorders.h),
// whose result it returns unchanged. None lets an exception escape: an unexpected failure is
// logged and answered with 6999.
//
// Graph handles lead to their records through the recorder's graph-to-context map: every graph
// handle handed to the host is mapped to its context there. A graph is registered, handed out and
// mapped only once the block that declares it is written, so a refused or failed call leaves no
// graph behind (its name is free for the retry). Once the context is freed the handle leads
// nowhere (6001).
//
// Graph keys: a graph's variable name is "<context var>_" + the identifier form of its name, and
// it is also the key of the duplicate test, so "a b" and "a-b" collide in one context (6003).
#pragma once

#include <cstdint>

#include "VylInterface.h"

namespace dolvan {

// 5002 for context handle 0, 6001 for an unknown context, 6000 for a NULL name or out-pointer;
// then the out-pointer is cleared, 6003 for a taken key. The graph is recorded, then registered
// (1002 when no record could be made), and its handle stored and mapped, only when the recording
// returned 0; a failed recording leaves nothing, so a retry of the same name records the graph.
Vyl_ErrorHandle_t graphCreate(Vyl_ContextHandle_t context, const char* graphName,
                              const VylGraph_Config_t** config, Vyl_GraphHandle_t* graph);

// The five entries on a graph handle: 6001 for handle 0 ("Provided graph handle is NULL") and for
// a handle that leads to no record ("No graph associated with the provided handle"); subgraph
// handles are accepted like any other.
Vyl_ErrorHandle_t graphCreateSubgraph(Vyl_GraphHandle_t graph, const char* graphName,
                                      Vyl_GraphHandle_t* subgraph);
Vyl_ErrorHandle_t graphSetConfig(Vyl_GraphHandle_t graph, const VylGraph_Config_t** config);
Vyl_ErrorHandle_t graphAddNode(Vyl_GraphHandle_t graph, Vyl_OpConfig_t opConfig);
// The signal is never read (the block passes NULL).
Vyl_ErrorHandle_t graphFinalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile,
                                Vyl_SignalHandle_t signal);
Vyl_ErrorHandle_t graphExecute(Vyl_GraphHandle_t graph, const Vyl_Tensor_t* inputs,
                               uint32_t numInputs, Vyl_Tensor_t* outputs, uint32_t numOutputs,
                               Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal);

// Checks as graphCreate (the out-pointer is not cleared); then the graph of the name's key in the
// context, or a new record for it, is recorded. Only when that returned 0 is a new record
// registered (1002 when none could be made) and the handle stored and mapped; a failed recording
// leaves the out-pointer and the context as they were.
Vyl_ErrorHandle_t graphRetrieve(Vyl_ContextHandle_t context, const char* graphName,
                                Vyl_GraphHandle_t* graph);

// Slots 51 and 52: records nothing, runs no output check, logs nothing, looks no handle up.
// 6001 for handle 0; 6000 for a NULL array or a count of 0; then by the first word of the first
// record: 0 or 1 gives 1000, anything else 6000. A first element that is NULL (with a non-zero
// count) is not read through and gives 6000, an invalid argument like a NULL array.
Vyl_ErrorHandle_t graphListNotSupported(Vyl_GraphHandle_t graph,
                                        const Vyl_VersionedRecord_t** records, uint32_t numRecords);

// Slot 53: the output check first (4000, nothing logged); 6001 for handle 0 (logged); 6000 for a
// NULL list; 0 for a list whose first entry is NULL; then by the first word of the first record:
// 0 gives 1000, anything else 6000. Records nothing and looks no handle up.
Vyl_ErrorHandle_t graphPointerListNotSupported(Vyl_GraphHandle_t graph,
                                               const Vyl_VersionedRecord_t** records);

}  // namespace dolvan
