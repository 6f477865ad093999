/*
 * Adds a graph configuration list to a trace line by handing the list walker a callback that
 * writes one record per entry.
 */
#include "tests/replay/graph_trace.h"

namespace dolvan_replay {
namespace {

void appendGraphConfig(TraceLine& line, const VylGraph_Config_t& config) {
  line.beginRecord("").u32("option", config.option);
  // Just the field that the option selects is read, so a priority entry never traces its
  // customConfig.
  if (config.option == VYL_GRAPH_CONFIG_OPTION_PRIORITY) {
    line.i32("priority", config.priority);
  } else if (config.option == VYL_GRAPH_CONFIG_OPTION_CUSTOM) {
    line.pointer("customConfig", config.customConfig);
  }
  line.endRecord();
}

}  // namespace

void appendGraphConfigs(TraceLine& line, std::string_view name,
                        const VylGraph_Config_t* const* configs) {
  appendNullTerminated(line, name, configs, appendGraphConfig);
}

}  // namespace dolvan_replay
