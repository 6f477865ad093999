// What the context members of the test backend and the context replay tests share: the trace of
// a context configuration list, and the deterministic binary that the test backend's
// contextGetBinarySize and contextGetBinary hand out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// The size that the test backend's contextGetBinarySize reports.
constexpr std::uint64_t kTestContextBinarySize = 48;

// Byte `i` of every binary the test backend writes (the same for every context and call).
inline std::uint8_t testContextBinaryByte(std::uint64_t i) {
  return static_cast<std::uint8_t>(i * 37u + 11u);
}

// The first `size` bytes of the test backend's binary.
std::string testContextBinary(std::uint64_t size);

// A NULL-terminated context configuration list, or NULL: [{option, <the option's member>}, ...]
// with priority, errorConfig={reportingLevel, value}, oemString, asyncExeQueueDepth={type,
// depth}, enableGraphs=[names...]|NULL, memoryLimitHint, isPersistentBinary, customConfig=set|NULL;
// an unknown option gives the option alone.
void appendContextConfigs(TraceLine& line, std::string_view name,
                          const VylContext_Config_t* const* configs);

}  // namespace dolvan_replay
