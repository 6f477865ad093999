// What the graph members of the test backend and the graph replay tests share: the trace of a
// graph configuration list (an execute's tensor arrays are appendTensorArray of trace_api.h).
#pragma once

#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// A NULL-terminated graph configuration list, or NULL: [{option, priority} | {option,
// customConfig=set|NULL}, ...]; an unknown option gives the option alone.
void appendGraphConfigs(TraceLine& line, std::string_view name,
                        const VylGraph_Config_t* const* configs);

}  // namespace dolvan_replay
