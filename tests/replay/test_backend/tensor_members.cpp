// The tensor members of the test backend: each traces its handle and the tensor as the program
// passed it (every field followed through its pointers, the data as a length and a checksum),
// then writes the next test tensor id into the tensor (tests/replay/tensor_ids.h).
#include <cstdint>

#include "tests/replay/tensor_ids.h"
#include "tests/replay/test_backend/test_backend.h"
#include "tests/replay/trace_api.h"

namespace dolvan_replay {
namespace {

std::uint32_t createdTensors = 0;  // guarded by backendMutex()

void assignId(Vyl_Tensor_t* tensor) {
  if (tensor == nullptr) return;
  std::lock_guard<std::mutex> lock(backendMutex());
  const std::uint32_t id = testTensorId(++createdTensors);
  if (tensor->version == VYL_TENSOR_VERSION_2) {
    tensor->v2.id = id;
  } else {
    tensor->v1.id = id;
  }
}

Vyl_ErrorHandle_t tensorCreateContextTensor(Vyl_ContextHandle_t context, Vyl_Tensor_t* tensor) {
  traceCall("tensorCreateContextTensor", [&](TraceLine& line) {
    line.handle("context", context);
    appendTensor(line, "tensor", tensor);
  });
  assignId(tensor);
  return 0;
}

Vyl_ErrorHandle_t tensorCreateGraphTensor(Vyl_GraphHandle_t graph, Vyl_Tensor_t* tensor) {
  traceCall("tensorCreateGraphTensor", [&](TraceLine& line) {
    line.handle("graph", graph);
    appendTensor(line, "tensor", tensor);
  });
  assignId(tensor);
  return 0;
}

void install(InterfaceTable& table) {
  table.tensorCreateContextTensor = &tensorCreateContextTensor;
  table.tensorCreateGraphTensor = &tensorCreateGraphTensor;
}

[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
