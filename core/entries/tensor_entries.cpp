#include "core/entries/tensor_entries.h"

#include <memory>

#include "core/dolvan_recorder.h"
#include "log/logger.h"
#include "recorders/tensor_printer.h"

namespace dolvan {
namespace {

constexpr Vyl_ErrorHandle_t kNoName = 1002;
constexpr Vyl_ErrorHandle_t kOutputNotOpen = 4000;
constexpr Vyl_ErrorHandle_t kBadContext = 5002;
constexpr Vyl_ErrorHandle_t kBadGraph = 6001;
constexpr Vyl_ErrorHandle_t kNullTensor = 7004;
constexpr Vyl_ErrorHandle_t kUnexpected = 7999;

constexpr std::uint32_t kContextTensor = 0;
constexpr std::uint32_t kGraphTensor = 1;

// Steps 6 to 8 of both entries: record a copy of the client's whole record, then register the
// client's own record, which receives its id only after the block was written.
template <typename Owner>
Vyl_ErrorHandle_t recordAndRegister(Owner& owner, DolvanTensor* name, std::uint32_t kind,
                                    Vyl_Tensor_t* tensor) {
  const Vyl_Tensor_t copy = *tensor;
  const Vyl_ErrorHandle_t recorded =
      recordTensorCreate(name->varName, kind, owner.getVarName(), copy);
  if (recorded != 0) return recorded;
  return owner.registerTensor(*tensor, name);
}

}  // namespace

DolvanTensor* newContextTensorName(DolvanContext& context) {
  DolvanTensor* name = context.createTensorName();
  if (name == nullptr) DOLVAN_LOG_ERROR("Could not create a new context tensor");
  return name;
}

DolvanTensor* newGraphTensorName(DolvanGraph& graph) {
  DolvanTensor* name = graph.createTensorName();
  if (name == nullptr) DOLVAN_LOG_ERROR("Could not create a new graph tensor");
  return name;
}

Vyl_ErrorHandle_t tensorCreateContextTensor(Vyl_ContextHandle_t context, Vyl_Tensor_t* tensor) {
  try {
    // Checked before the output check, so a NULL tensor opens no file.
    if (tensor == nullptr) {
      DOLVAN_LOG_ERROR("Provided tensor ptr is NULL");
      return kNullTensor;
    }
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputNotOpen;
    const Handle handle = handleValue(context);
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Provided context handle is NULL");
      return kBadContext;
    }
    const std::shared_ptr<DolvanContext> record = recorder.getContext(handle);
    if (!record) {
      DOLVAN_LOG_ERROR("No context associated with the provided handle");
      return kBadContext;
    }
    DolvanTensor* name = newContextTensorName(*record);
    if (name == nullptr) return kNoName;
    return recordAndRegister(*record, name, kContextTensor, tensor);
  } catch (...) {
    DOLVAN_LOG_ERROR("Unexpected failure while recording tensorCreateContextTensor");
    return kUnexpected;
  }
}

Vyl_ErrorHandle_t tensorCreateGraphTensor(Vyl_GraphHandle_t graph, Vyl_Tensor_t* tensor) {
  try {
    if (tensor == nullptr) {
      DOLVAN_LOG_ERROR("Provided tensor ptr is NULL");
      return kNullTensor;
    }
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputNotOpen;
    const Handle handle = handleValue(graph);
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Provided graph handle is NULL");
      return kBadGraph;
    }
    // The shared graph record also keeps its owning context alive for the rest of the call.
    const std::shared_ptr<DolvanGraph> record = recorder.getGraph(handle);
    if (!record) {
      DOLVAN_LOG_ERROR("No graph associated with the provided handle");
      return kBadGraph;
    }
    DolvanTensor* name = newGraphTensorName(*record);
    if (name == nullptr) return kNoName;
    return recordAndRegister(*record, name, kGraphTensor, tensor);
  } catch (...) {
    DOLVAN_LOG_ERROR("Unexpected failure while recording tensorCreateGraphTensor");
    return kUnexpected;
  }
}

}  // namespace dolvan
