// The context configuration printer and the recorders of contextCreate, contextSetConfig and
// contextFree.
//
// Each recorder builds one block (see recorders/recorder_pattern.h) and commits it whole, or
// writes nothing; its result goes back to the host unchanged. The context entry functions call
// them under the recorder's call lock, after their own argument checks.
#pragma once

#include <string>
#include <vector>

#include "VylInterface.h"
#include "emit/code_writer.h"
#include "log/handle_registry.h"

namespace dolvan {

// The record type of the context family, as written in the generated source.
constexpr const char* kContextConfigType = "VylContext_Config_t";

// Prints one context configuration (non-null) as `VylContext_Config_t <name> = {<OPTION>,
// <value>};`, preceded by the graph-name array of an enableGraphs option, and appends "&<name>"
// to `elements`. The variable is named uniqueName(<owner>_<union member>), e.g.
// context_0_priority_0; `owner` is the context's variable name, or "context" for
// contextValidateBinary.
//
// Returns 0, or 5000 with nothing written and no name drawn for an option above 7, a queue depth
// type other than numeric, or a custom configuration while a backend ID is configured. A custom
// configuration without a backend ID is dropped with a warning: 0, nothing written or appended.
// The argument order fits printConfigElements.
Vyl_ErrorHandle_t printContextConfig(const VylContext_Config_t* config, const std::string& owner,
                                     CodeWriter& writer, std::vector<std::string>& elements);

// contextCreate: the configurations (one empty line after each), the array
// <context>_config_<n>, `Vyl_ContextHandle_t <context>;`, then the call with the backend and
// device texts. The configurations are printed before the handles are resolved, so a faulty
// configuration (5000) is reported before an unknown backend (4011) or device (14000).
// Returns 0, 4011, 14000, 5000 or 5999.
Vyl_ErrorHandle_t recordContextCreate(const std::string& contextVar, Handle backend, Handle device,
                                      const VylContext_Config_t* const* configs);

// contextSetConfig on a live context: the configuration list, then the call.
// Returns 0, 5000 or 5999.
Vyl_ErrorHandle_t recordContextSetConfig(const std::string& contextVar,
                                         const VylContext_Config_t* const* configs);

// contextFree: the call with the profile's variable name, or NULL for 0 and for a handle that
// names no profile (not an error). Returns 0 or 5999.
Vyl_ErrorHandle_t recordContextFree(const std::string& contextVar, Handle profile);

}  // namespace dolvan
