#include "core/entries/tensor_entries.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/handle_lookup.h"
#include "core/entries/recorded_entry.h"
#include "log/logger.h"
#include "recorders/tensor_printer.h"

namespace dolvan {
namespace {

constexpr Vyl_ErrorHandle_t kNoName = 1002;
constexpr Vyl_ErrorHandle_t kNullTensor = 7004;
constexpr Vyl_ErrorHandle_t kUnexpected = 7999;

constexpr std::uint32_t kContextTensor = 0;
constexpr std::uint32_t kGraphTensor = 1;

// Steps 6 to 8 of both entries: record a copy of the client's whole record, then keep the name
// and register the client's own record, which receives its id only after the block was written.
// A failed recording keeps nothing (the name's number stays used up). A registration that would
// be refused (its id taken, once the id counter has wrapped) is refused before the block, so that
// the program holds no tensor its host was refused.
template <typename Owner>
Vyl_ErrorHandle_t recordAndRegister(Owner& owner, std::string name, std::uint32_t kind,
                                    Vyl_Tensor_t* tensor) {
  if (const Vyl_ErrorHandle_t refused = owner.refuseTakenId(*tensor)) return refused;
  const Vyl_Tensor_t copy = *tensor;
  const Vyl_ErrorHandle_t recorded = recordTensorCreate(name, kind, owner.getVarName(), copy);
  if (recorded != 0) return recorded;
  return owner.registerTensor(*tensor, owner.addTensorName(std::move(name)));
}

void logContextTensorFailure() {
  DOLVAN_LOG_ERROR("Unexpected failure while recording tensorCreateContextTensor");
}

void logGraphTensorFailure() {
  DOLVAN_LOG_ERROR("Unexpected failure while recording tensorCreateGraphTensor");
}

// The frame of both entries (recorded_entry.h). The NULL tensor is refused before the output
// check, so it opens no file; an unexpected failure (memory exhausted while composing the block)
// becomes 7999, logged by `logFailure`.
template <typename Body>
Vyl_ErrorHandle_t runTensorEntry(const char* member, void (*logFailure)(),
                                 const Vyl_Tensor_t* tensor, Body&& body) noexcept {
  return runRecordedEntry(
      {member, kUnexpected, logFailure},
      [tensor]() -> Vyl_ErrorHandle_t {
        if (tensor != nullptr) return 0;
        DOLVAN_LOG_ERROR("Provided tensor ptr is NULL");
        return kNullTensor;
      },
      std::forward<Body>(body));
}

}  // namespace

std::string newContextTensorName(DolvanContext& context) {
  std::string name = context.newTensorName();
  if (name.empty()) DOLVAN_LOG_ERROR("Could not create a new context tensor");
  return name;
}

std::string newGraphTensorName(DolvanGraph& graph) {
  std::string name = graph.newTensorName();
  if (name.empty()) DOLVAN_LOG_ERROR("Could not create a new graph tensor");
  return name;
}

Vyl_ErrorHandle_t tensorCreateContextTensor(Vyl_ContextHandle_t context, Vyl_Tensor_t* tensor) {
  return runTensorEntry("tensorCreateContextTensor", logContextTensorFailure, tensor,
                        [&](DolvanRecorder& recorder) {
                          return withContext(recorder, handleValue(context), kContextInvalidHandle,
                                             [&](DolvanContext& record) -> Vyl_ErrorHandle_t {
                                               std::string name = newContextTensorName(record);
                                               if (name.empty()) return kNoName;
                                               return recordAndRegister(record, std::move(name),
                                                                        kContextTensor, tensor);
                                             });
                        });
}

Vyl_ErrorHandle_t tensorCreateGraphTensor(Vyl_GraphHandle_t graph, Vyl_Tensor_t* tensor) {
  return runTensorEntry(
      "tensorCreateGraphTensor", logGraphTensorFailure, tensor, [&](DolvanRecorder& recorder) {
        return withGraph(recorder, handleValue(graph),
                         [&](DolvanGraph& record) -> Vyl_ErrorHandle_t {
                           std::string name = newGraphTensorName(record);
                           if (name.empty()) return kNoName;
                           return recordAndRegister(record, std::move(name), kGraphTensor, tensor);
                         });
      });
}

}  // namespace dolvan
