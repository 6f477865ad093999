#include "core/entries/context_entries.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/handle_lookup.h"
#include "core/entries/recorded_entry.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/context_binary_recorders.h"
#include "recorders/context_recorders.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kContextInvalidArgument = 5000;
constexpr Vyl_ErrorHandle_t kContextGeneralError = 5999;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;

// The frame of every context entry (recorded_entry.h); an unexpected failure becomes a logged
// 5999.
template <typename Body>
Vyl_ErrorHandle_t runContextEntry(const char* member, Body&& body) noexcept {
  return runRecordedEntry({member, kContextGeneralError}, std::forward<Body>(body));
}

// The entries on a live context (contextSetConfig, contextGetBinarySize, contextGetBinary): the
// frame, then `body(record)` on the context behind the handle; 5002 (logged) for 0 and for a
// handle that is not registered.
template <typename Body>
Vyl_ErrorHandle_t onContext(const char* member, Vyl_ContextHandle_t context, Body&& body) noexcept {
  return runContextEntry(member, [&](DolvanRecorder& recorder) {
    return withContext(recorder, handleValue(context), kContextInvalidHandle, body);
  });
}

// What a create-shaped entry leaves in the host's out-pointer when it hands out no handle.
enum class OutOnFailure {
  zero,       // contextCreate clears it first
  hostValue,  // the create-from-binary calls leave it alone
};

// The create-shaped entries: the frame, 5000 for a NULL out-pointer, then a new record, its
// recording (`record` is called with the new context's variable name), and only once that block
// is written the record registered and its handle handed out. A failed recording leaves nothing
// but its name's number used up.
template <typename Record>
Vyl_ErrorHandle_t onNewContext(const char* member, Vyl_ContextHandle_t* out, OutOnFailure onFailure,
                               Record&& record) noexcept {
  return runContextEntry(member, [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    if (out == nullptr) {
      DOLVAN_LOG_ERROR("Provided context handle pointer is NULL");
      return kContextInvalidArgument;
    }
    if (onFailure == OutOnFailure::zero) *out = nullptr;
    std::shared_ptr<DolvanContext> context = recorder.newContextRecord();
    const Vyl_ErrorHandle_t result = record(context->getVarName());
    if (result != 0) return result;
    const Handle handle = recorder.addContext(std::move(context));
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Could not create a new context");
      return kNoRecord;
    }
    *out = toApiHandle<Vyl_ContextHandle_t>(handle);
    return 0;
  });
}

}  // namespace

Vyl_ErrorHandle_t contextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                const VylContext_Config_t** config, Vyl_ContextHandle_t* context) {
  return onNewContext(
      "contextCreate", context, OutOnFailure::zero, [&](const std::string& contextVar) {
        return recordContextCreate(contextVar, handleValue(backend), handleValue(device), config);
      });
}

Vyl_ErrorHandle_t contextSetConfig(Vyl_ContextHandle_t context,
                                   const VylContext_Config_t** config) {
  return onContext("contextSetConfig", context, [&](DolvanContext& record) {
    return recordContextSetConfig(record.getVarName(), config);
  });
}

Vyl_ErrorHandle_t contextGetBinarySize(Vyl_ContextHandle_t context,
                                       Vyl_ContextBinarySize_t* binaryBufferSize) {
  return onContext("contextGetBinarySize", context, [&](DolvanContext& record) {
    return recordContextGetBinarySize(record, binaryBufferSize);
  });
}

Vyl_ErrorHandle_t contextGetBinary(Vyl_ContextHandle_t context, void* binaryBuffer,
                                   Vyl_ContextBinarySize_t binaryBufferSize,
                                   Vyl_ContextBinarySize_t* writtenBufferSize) {
  return onContext("contextGetBinary", context, [&](DolvanContext& record) {
    return recordContextGetBinary(record, binaryBuffer, binaryBufferSize, writtenBufferSize);
  });
}

Vyl_ErrorHandle_t contextCreateFromBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                          const VylContext_Config_t** config,
                                          const void* binaryBuffer,
                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                          Vyl_ContextHandle_t* context,
                                          Vyl_ProfileHandle_t profile) {
  return onNewContext("contextCreateFromBinary", context, OutOnFailure::hostValue,
                      [&](const std::string& contextVar) {
                        return recordContextCreateFromBinary(
                            contextVar, handleValue(backend), handleValue(device), config,
                            binaryBuffer, binaryBufferSize, handleValue(profile));
                      });
}

Vyl_ErrorHandle_t contextFree(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile) {
  return runContextEntry("contextFree", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    if (context == nullptr) {
      DOLVAN_LOG_ERROR("Provided context handle is NULL");
      return kContextInvalidHandle;
    }
    return freeContext(handleValue(context), handleValue(profile));
  });
}

Vyl_ErrorHandle_t contextValidateBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                        const VylContext_Config_t** config,
                                        const void* binaryBuffer,
                                        Vyl_ContextBinarySize_t binaryBufferSize) {
  return runContextEntry("contextValidateBinary", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    return recordContextValidateBinary(handleValue(backend), handleValue(device), config,
                                       binaryBuffer, binaryBufferSize);
  });
}

Vyl_ErrorHandle_t contextCreateFromBinaryWithSignal(
    Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
    const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
    Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t /*signal*/) {
  return onNewContext("contextCreateFromBinaryWithSignal", context, OutOnFailure::hostValue,
                      [&](const std::string& contextVar) {
                        return recordContextCreateFromBinaryWithSignal(
                            contextVar, handleValue(backend), handleValue(device), config,
                            binaryBuffer, binaryBufferSize, handleValue(profile));
                      });
}

Vyl_ErrorHandle_t freeContext(Handle context, Handle profile) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> record = recorder.getContext(context);
  if (!record) {
    DOLVAN_LOG_ERROR("No context associated with the provided handle.");
    return kContextInvalidHandle;
  }
  // The free is recorded while the context still exists; the context goes only with a written
  // block, so a free that failed to be written leaves it live and the host can free it again.
  const Vyl_ErrorHandle_t result = recordContextFree(record->getVarName(), profile);
  if (result != 0) return result;
  if (recorder.removeContext(context) == 0) {
    DOLVAN_LOG_ERROR("Could not deallocate the context.");
    return kNoRecord;
  }
  recorder.eraseGraphsOfContext(context);
  return result;
}

}  // namespace dolvan
