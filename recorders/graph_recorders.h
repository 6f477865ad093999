// The graph configuration printer, the recorders of the seven recorded graph members and
// createSubgraph, the operation behind graphCreateSubgraph.
//
// Each recorder builds one block (see recorders/recorder_pattern.h) and commits it whole, or
// writes nothing; its result goes back to the host unchanged. The graph entry functions call them
// under the recorder's call lock, after resolving the graph handle to its record. `<g>` below is
// the graph's variable name (its graph key, "<context var>_<identifier of the graph name>").
//
// Write-failure codes follow the recorders' table, not the graph family: graphAddNode 4999,
// graphSetConfig 6999, every other graph recorder 5999.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/records.h"
#include "emit/code_writer.h"
#include "log/handle_registry.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

class PreparedNode;

// The record type of the graph family, as written in the generated source.
constexpr const char* kGraphConfigType = "VylGraph_Config_t";

// Prints one graph configuration and appends "&<name>" to `elements`:
//   option 3: `VylGraph_Config_t <g>_priority_<n> = {VYL_GRAPH_CONFIG_OPTION_PRIORITY,
//             .priority=(Vyl_Priority_t)<priority>};`
//   option 0 with a NULL custom pointer: `VylGraph_Config_t <g>_customConfig_<n> =
//             {VYL_GRAPH_CONFIG_OPTION_CUSTOM, .customConfig=NULL};`
// A non-NULL custom pointer is never printed: without a backend ID it is dropped with a warning
// (0, nothing written or appended); with one the result is 6000. Any other option is refused
// with 6000. A name is drawn only when a line is written.
Vyl_ErrorHandle_t printGraphConfig(const DolvanGraph& graph, const VylGraph_Config_t& config,
                                   std::vector<std::string>& elements, CodeWriter& writer);

// graphCreate of a new graph: its configurations (one empty line after each), the array
// <g>_config_<n>, `Vyl_GraphHandle_t <g>;` and the call. Sets the graph's handleDeclared flag
// once the configurations have printed. Returns 0, a configuration's code (6000) or 5999.
Vyl_ErrorHandle_t recordGraphCreate(DolvanGraph& graph, const VylGraph_Config_t* const* configs,
                                    const std::string& contextVar);

// graphSetConfig: the configuration list as for graphCreate, then the call. 0, 6000 or 6999.
Vyl_ErrorHandle_t recordGraphSetConfig(DolvanGraph& graph, const VylGraph_Config_t* const* configs);

// graphAddNode: the op config under <g>_<op base>_<n> (op base: the identifier of a version-1
// op's non-NULL name, else "opConfig"; the name is drawn first and stays used if the recording
// fails), with tensor ids registered in the graph's context printed as references, then the call.
// Returns 0, the op config printer's code unchanged (5999 too when its tensors' data cannot be
// appended at the commit), or 4999 when the text cannot be written. `node`, when given, is the
// thread's PreparedNode lent to this call (recorders/prepared_node.h): it learns the op variable
// drawn, and when it holds `*opConfig` composed before the call lock its statements are used
// when they are the printers' (the same block either way).
Vyl_ErrorHandle_t recordGraphAddNode(DolvanGraph& graph, const Vyl_OpConfig_t* opConfig,
                                     PreparedNode* node = nullptr);
// "<graph var>_<op base>" written into `base`: the op base is the identifier of a version-1 op's
// non-NULL name, else "opConfig". A node's op variable is uniqueName of it.
void composeOpBase(std::string& base, std::string_view graphVar, const Vyl_OpConfig_t& op);

// One tensor of an execute under `name`, printed with the graph so that registered ids print as
// references, then an empty line. Any printer failure becomes 6004 (and writes no empty line).
Vyl_ErrorHandle_t printExecuteTensor(const DolvanGraph& graph, const std::string& name,
                                     RecordingBlock& block, Vyl_Tensor_t tensor);

// graphExecute, numbered by the graph's executeCounter <k>: each input <g>_inputTensor_<k>_<i>
// and output <g>_outputTensor_<k>_<i>, the arrays <g>_inputTensors_<k> and <g>_outputTensors_<k>
// and the call (the signal is never read and passed as NULL). An array pointer that is NULL while
// its count is not 0 is not read: its variable is declared as a NULL pointer and the count is
// passed as given. The counter rises once the call line is composed, so a failed write of the
// text leaves it raised, while a tensor failure (6004, also when the tensors' data cannot be
// appended at the commit) does not. Each of these names is claimed as it stands
// (DolvanRecorder::claimName): one that another declaration holds (an op named "inputTensors", a
// graph named "<g name>_outputTensors_0") is replaced by a fresh name derived from it; a refused
// execute leaves its names free. Returns 0, 6004 or 5999.
Vyl_ErrorHandle_t recordGraphExecute(DolvanGraph& graph, const Vyl_Tensor_t* inputs,
                                     std::uint32_t numInputs, const Vyl_Tensor_t* outputs,
                                     std::uint32_t numOutputs, Handle profile, Handle signal);

// graphFinalize with the profile's text (NULL for 0 or an unknown profile) and a NULL signal.
// Returns 0 or 5999.
Vyl_ErrorHandle_t recordGraphFinalize(DolvanGraph& graph, Handle profile, Handle signal);

// graphCreateSubgraph of a new subgraph record on the parent variable: sets the subgraph's
// handleDeclared flag, declares `Vyl_GraphHandle_t <s>;` and writes the call. 0 or 5999.
Vyl_ErrorHandle_t recordGraphCreateSubgraph(DolvanGraph& subgraph, const std::string& parentVar);

// The body of graphCreateSubgraph once the parent is resolved. 6000 for a NULL name or
// out-pointer (the out-pointer untouched); else the out-pointer is cleared, 6003 when the name's
// key is taken in the parent's context. Otherwise the new subgraph is recorded and, only when
// that returned 0, registered in the parent's context (1002 when no record could be made), its
// handle handed out and mapped to the parent's context. A failed recording hands out nothing
// (the out-pointer stays 0) and leaves the name free; its result is returned.
Vyl_ErrorHandle_t createSubgraph(DolvanGraph& parent, Handle parentHandle, const char* name,
                                 Vyl_GraphHandle_t* subgraph);

// graphRetrieve: declares `Vyl_GraphHandle_t <g>;` only while the graph's handle variable has not
// been declared (and marks it declared), then the call with the name as the client passed it.
// Returns 0 or 5999.
Vyl_ErrorHandle_t recordGraphRetrieve(DolvanGraph& graph, const std::string& contextVar,
                                      const char* name);

}  // namespace dolvan
