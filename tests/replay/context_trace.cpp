/*
 * Builds the values that the context replay tests compare: the deterministic binary and the traced
 * form of a context configuration list. The list goes through appendNullTerminated, which is given
 * appendContextConfig to write each entry as one record. The caller passes in the TraceLine, so
 * records are added to whatever it already holds.
 */
#include "tests/replay/context_trace.h"

namespace dolvan_replay {

std::string testContextBinary(std::uint64_t size) {
  std::string bytes;
  bytes.reserve(size);
  // The cast to a byte wraps the pattern at 256: byte 0 is 11, byte 1 is 48, and byte 7 is 270 -
  // 256 = 14.
  for (std::uint64_t i = 0; i < size; ++i)
    bytes.push_back(static_cast<char>(testContextBinaryByte(i)));
  return bytes;
}

namespace {

void appendContextConfig(TraceLine& line, const VylContext_Config_t& config) {
  line.beginRecord("").u32("option", config.option);
  // Only the member that the option selects is read.
  switch (config.option) {
    case VYL_CONTEXT_CONFIG_OPTION_CUSTOM:
      line.pointer("customConfig", config.customConfig);
      break;
    case VYL_CONTEXT_CONFIG_OPTION_PRIORITY:
      line.i32("priority", config.priority);
      break;
    case VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING:
      line.beginRecord("errorConfig")
          .i32("reportingLevel", config.errorConfig.reportingLevel)
          .u32("value", config.errorConfig.value)
          .endRecord();
      break;
    case VYL_CONTEXT_CONFIG_OPTION_OEM_STRING:
      line.str("oemString", config.oemString);
      break;
    case VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH:
      line.beginRecord("asyncExeQueueDepth")
          .u32("type", config.asyncExeQueueDepth.type)
          .u32("depth", config.asyncExeQueueDepth.depth)
          .endRecord();
      break;
    case VYL_CONTEXT_CONFIG_ENABLE_GRAPHS:
      if (config.enableGraphs == nullptr) {
        line.pointer("enableGraphs", nullptr);
      } else {
        line.beginList("enableGraphs");
        // The walk relies on the closing NULL; an array holding just that gives an empty list,
        // distinct from the NULL above.
        for (const char* const* graph = config.enableGraphs; *graph != nullptr; ++graph) {
          line.str("", *graph);
        }
        line.endList();
      }
      break;
    case VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT:
      line.u64("memoryLimitHint", config.memoryLimitHint);
      break;
    case VYL_CONTEXT_CONFIG_PERSISTENT_BINARY:
      line.u32("isPersistentBinary", config.isPersistentBinary);
      break;
    default:
      break;
  }
  line.endRecord();
}

}  // namespace

void appendContextConfigs(TraceLine& line, std::string_view name,
                          const VylContext_Config_t* const* configs) {
  appendNullTerminated(line, name, configs, appendContextConfig);
}

}  // namespace dolvan_replay
