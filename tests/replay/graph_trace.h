// What the graph members of the test backend and the graph replay tests share: the trace of a
// graph configuration list and of an execute's tensor array.
#pragma once

#include <cstdint>
#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// A NULL-terminated graph configuration list, or NULL: [{option, priority} | {option,
// customConfig=set|NULL}, ...]; an unknown option gives the option alone.
void appendGraphConfigs(TraceLine& line, std::string_view name,
                        const VylGraph_Config_t* const* configs);

// The `count` tensors of an array as a list (appendTensor each), or NULL for a NULL array
// (whatever the count; nothing is read through it).
void appendTensorArray(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensors,
                       std::uint32_t count);

}  // namespace dolvan_replay
