#include "tests/replay/graph_trace.h"

#include "tests/replay/trace_api.h"

namespace dolvan_replay {

void appendGraphConfigs(TraceLine& line, std::string_view name,
                        const VylGraph_Config_t* const* configs) {
  if (configs == nullptr) {
    line.raw(name, "NULL");
    return;
  }
  line.beginList(name);
  for (const VylGraph_Config_t* const* entry = configs; *entry != nullptr; ++entry) {
    const VylGraph_Config_t& config = **entry;
    line.beginRecord("").u32("option", config.option);
    if (config.option == VYL_GRAPH_CONFIG_OPTION_PRIORITY) {
      line.i32("priority", config.priority);
    } else if (config.option == VYL_GRAPH_CONFIG_OPTION_CUSTOM) {
      line.pointer("customConfig", config.customConfig);
    }
    line.endRecord();
  }
  line.endList();
}

void appendTensorArray(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensors,
                       std::uint32_t count) {
  if (tensors == nullptr) {
    line.raw(name, "NULL");
    return;
  }
  line.beginList(name);
  for (std::uint32_t i = 0; i < count; ++i) appendTensor(line, "", &tensors[i]);
  line.endList();
}

}  // namespace dolvan_replay
