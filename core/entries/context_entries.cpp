#include "core/entries/context_entries.h"

#include <memory>

#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/context_binary_recorders.h"
#include "recorders/context_recorders.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kOutputNotOpen = 4000;
constexpr Vyl_ErrorHandle_t kContextInvalidArgument = 5000;
constexpr Vyl_ErrorHandle_t kContextInvalidHandle = 5002;
constexpr Vyl_ErrorHandle_t kContextGeneralError = 5999;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;

// The frame of every context entry: call lock, output check, then `body` with the recorder; an
// exception (allocation failure) becomes a logged 5999.
template <typename Body>
Vyl_ErrorHandle_t runEntry(const char* member, Body&& body) noexcept {
  try {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputNotOpen;
    return body(recorder);
  } catch (...) {
    try {
      DOLVAN_LOG_ERROR("%s: unexpected internal failure", member);
    } catch (...) {
    }
    return kContextGeneralError;
  }
}

// The create-shaped calls after their checks: a new record, its recording, and the handle
// handed out only on success. `record` is called with the new context's variable name.
template <typename Record>
Vyl_ErrorHandle_t createShaped(DolvanRecorder& recorder, Vyl_ContextHandle_t* out,
                               Record&& record) {
  const Handle handle = recorder.createContext();
  const std::shared_ptr<DolvanContext> context =
      handle == 0 ? nullptr : recorder.getContext(handle);
  if (!context) {
    DOLVAN_LOG_ERROR("Could not create a new context");
    return kNoRecord;
  }
  const Vyl_ErrorHandle_t result = record(context->getVarName());
  if (result == 0) *out = toApiHandle<Vyl_ContextHandle_t>(handle);
  return result;
}

// The record behind a handle given to contextSetConfig, contextGetBinarySize or
// contextGetBinary; null (logged) for 0 and for a handle that is not registered.
std::shared_ptr<DolvanContext> lookUpContext(DolvanRecorder& recorder, Handle handle) {
  if (handle == 0) {
    DOLVAN_LOG_ERROR("Provided context handle is NULL");
    return nullptr;
  }
  std::shared_ptr<DolvanContext> context = recorder.getContext(handle);
  if (!context) DOLVAN_LOG_ERROR("No context associated with the provided handle");
  return context;
}

bool refuseNullOut(const Vyl_ContextHandle_t* out) {
  if (out != nullptr) return false;
  DOLVAN_LOG_ERROR("Provided context handle pointer is NULL");
  return true;
}

}  // namespace

Vyl_ErrorHandle_t contextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                const VylContext_Config_t** config, Vyl_ContextHandle_t* context) {
  return runEntry("contextCreate", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    if (refuseNullOut(context)) return kContextInvalidArgument;
    *context = nullptr;
    return createShaped(recorder, context, [&](const std::string& contextVar) {
      return recordContextCreate(contextVar, handleValue(backend), handleValue(device), config);
    });
  });
}

Vyl_ErrorHandle_t contextSetConfig(Vyl_ContextHandle_t context,
                                   const VylContext_Config_t** config) {
  return runEntry("contextSetConfig", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanContext> record = lookUpContext(recorder, handleValue(context));
    if (!record) return kContextInvalidHandle;
    return recordContextSetConfig(record->getVarName(), config);
  });
}

Vyl_ErrorHandle_t contextGetBinarySize(Vyl_ContextHandle_t context,
                                       Vyl_ContextBinarySize_t* binaryBufferSize) {
  return runEntry("contextGetBinarySize", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanContext> record = lookUpContext(recorder, handleValue(context));
    if (!record) return kContextInvalidHandle;
    return recordContextGetBinarySize(*record, binaryBufferSize);
  });
}

Vyl_ErrorHandle_t contextGetBinary(Vyl_ContextHandle_t context, void* binaryBuffer,
                                   Vyl_ContextBinarySize_t binaryBufferSize,
                                   Vyl_ContextBinarySize_t* writtenBufferSize) {
  return runEntry("contextGetBinary", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanContext> record = lookUpContext(recorder, handleValue(context));
    if (!record) return kContextInvalidHandle;
    return recordContextGetBinary(*record, binaryBuffer, binaryBufferSize, writtenBufferSize);
  });
}

Vyl_ErrorHandle_t contextCreateFromBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                          const VylContext_Config_t** config,
                                          const void* binaryBuffer,
                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                          Vyl_ContextHandle_t* context,
                                          Vyl_ProfileHandle_t profile) {
  return runEntry("contextCreateFromBinary", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    if (refuseNullOut(context)) return kContextInvalidArgument;
    return createShaped(recorder, context, [&](const std::string& contextVar) {
      return recordContextCreateFromBinary(contextVar, handleValue(backend), handleValue(device),
                                           config, binaryBuffer, binaryBufferSize,
                                           handleValue(profile));
    });
  });
}

Vyl_ErrorHandle_t contextFree(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile) {
  return runEntry("contextFree", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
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
  return runEntry("contextValidateBinary", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    return recordContextValidateBinary(handleValue(backend), handleValue(device), config,
                                       binaryBuffer, binaryBufferSize);
  });
}

Vyl_ErrorHandle_t contextCreateFromBinaryWithSignal(
    Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
    const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
    Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t /*signal*/) {
  return runEntry(
      "contextCreateFromBinaryWithSignal", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
        if (refuseNullOut(context)) return kContextInvalidArgument;
        return createShaped(recorder, context, [&](const std::string& contextVar) {
          return recordContextCreateFromBinaryWithSignal(contextVar, handleValue(backend),
                                                         handleValue(device), config, binaryBuffer,
                                                         binaryBufferSize, handleValue(profile));
        });
      });
}

Vyl_ErrorHandle_t freeContext(Handle context, Handle profile) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> record = recorder.getContext(context);
  if (!record) {
    DOLVAN_LOG_ERROR("No context associated with the provided handle.");
    return kContextInvalidHandle;
  }
  // The free is recorded while the context still exists, and the context goes whatever the
  // recording returned: the host's handle is dead after contextFree either way.
  const Vyl_ErrorHandle_t result = recordContextFree(record->getVarName(), profile);
  if (recorder.removeContext(context) == 0) {
    DOLVAN_LOG_ERROR("Could not deallocate the context.");
    return kNoRecord;
  }
  recorder.eraseGraphsOfContext(context);
  return result;
}

}  // namespace dolvan
