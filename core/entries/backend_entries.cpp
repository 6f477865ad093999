#include "core/entries/backend_entries.h"

#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/backend_recorders.h"

namespace dolvan {

const char kDolvanBuildId[] = "v2.51.0.260929181845";

namespace {

constexpr Vyl_ErrorHandle_t kInvalidArgument = 4004;
constexpr Vyl_ErrorHandle_t kGeneralError = 4999;

Vyl_ErrorHandle_t unexpectedFailure(const char* member) noexcept {
  try {
    DOLVAN_LOG_ERROR("%s: unexpected internal failure", member);
  } catch (...) {
  }
  return kGeneralError;
}

// The frame of every recorded entry: call lock, output check, then `body` with the recorder.
template <typename Body>
Vyl_ErrorHandle_t runRecordedEntry(const char* member, Body&& body) noexcept {
  try {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    const Vyl_ErrorHandle_t opened = recorder.ensureOutputOpen();
    if (opened != 0) return opened;
    return body(recorder);
  } catch (...) {
    return unexpectedFailure(member);
  }
}

}  // namespace

Vyl_ErrorHandle_t propertyHasCapability(VylProperty_Key_t key) noexcept {
  return runRecordedEntry("propertyHasCapability",
                          [&](DolvanRecorder&) { return recordPropertyHasCapability(key); });
}

Vyl_ErrorHandle_t backendCreate(Vyl_LogHandle_t /*logger*/, const VylBackend_Config_t** config,
                                Vyl_BackendHandle_t* backend) noexcept {
  if (backend == nullptr) {
    try {
      DOLVAN_LOG_ERROR("Provided backend handle pointer is NULL");
    } catch (...) {
    }
    return kInvalidArgument;
  }
  return runRecordedEntry("backendCreate", [&](DolvanRecorder& recorder) {
    return recordBackendCreate(recorder, config, backend);
  });
}

Vyl_ErrorHandle_t backendSetConfig(Vyl_BackendHandle_t backend,
                                   const VylBackend_Config_t** config) noexcept {
  return runRecordedEntry("backendSetConfig", [&](DolvanRecorder& recorder) {
    return recordBackendSetConfig(recorder, handleValue(backend), config);
  });
}

Vyl_ErrorHandle_t backendQueryApiVersion(Vyl_ApiVersion_t* pVersion) noexcept {
  if (pVersion == nullptr) return kInvalidArgument;
  pVersion->coreApiVersion = {2, 40, 0};
  pVersion->backendApiVersion = {1, 1, 0};
  return 0;
}

Vyl_ErrorHandle_t backendQueryBuildId(const char** id) noexcept {
  if (id == nullptr) return kInvalidArgument;
  *id = kDolvanBuildId;
  return 0;
}

Vyl_ErrorHandle_t backendRegisterOpPackage(Vyl_BackendHandle_t backend, const char* packagePath,
                                           const char* interfaceProvider,
                                           const char* target) noexcept {
  return runRecordedEntry("backendRegisterOpPackage", [&](DolvanRecorder& recorder) {
    return recordBackendRegisterOpPackage(recorder, handleValue(backend), packagePath,
                                          interfaceProvider, target);
  });
}

Vyl_ErrorHandle_t backendGetSupportedOperations(
    Vyl_BackendHandle_t backend, uint32_t* numOperations,
    const VylBackend_OperationName_t** operations) noexcept {
  return runRecordedEntry("backendGetSupportedOperations", [&](DolvanRecorder& recorder) {
    return recordBackendGetSupportedOperations(recorder, handleValue(backend), numOperations,
                                               operations);
  });
}

Vyl_ErrorHandle_t backendValidateOpConfig(Vyl_BackendHandle_t backend,
                                          Vyl_OpConfig_t opConfig) noexcept {
  return runRecordedEntry("backendValidateOpConfig", [&](DolvanRecorder& recorder) {
    return recordBackendValidateOpConfig(recorder, handleValue(backend), opConfig);
  });
}

Vyl_ErrorHandle_t backendFree(Vyl_BackendHandle_t backend) noexcept {
  return runRecordedEntry("backendFree", [&](DolvanRecorder& recorder) {
    return recordBackendFree(recorder, handleValue(backend));
  });
}

}  // namespace dolvan
