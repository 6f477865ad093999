/*
 * Answers the backend and property calls a host makes through the interface table. A recorded
 * entry wraps its arguments in a lambda, and the shared frame runs that lambda with the
 * DolvanRecorder; inside it, handleValue turns a backend handle into the plain value the recorder
 * function takes. Apart from the out-pointer of backendCreate, the recorded entries pass their
 * arguments on unexamined, so null handles and pointers are left to the recorder functions. The
 * API version and build id queries skip the frame and answer from constants.
 */
#include "core/entries/backend_entries.h"

#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/recorded_entry.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/backend_recorders.h"

namespace dolvan {

// The extern declaration in the included header gives this const array external linkage; without
// it the name would be local to this file.
const char kDolvanBuildId[] = "v2.51.0.260929181845";

namespace {

constexpr Vyl_ErrorHandle_t kInvalidArgument = 4004;
constexpr Vyl_ErrorHandle_t kGeneralError = 4999;

// The frame of every recorded entry (recorded_entry.h); an unexpected failure becomes a logged
// 4999.
template <typename Body>
Vyl_ErrorHandle_t runBackendEntry(const char* member, Body&& body) noexcept {
  return runRecordedEntry({member, kGeneralError}, std::forward<Body>(body));
}

}  // namespace

Vyl_ErrorHandle_t propertyHasCapability(VylProperty_Key_t key) noexcept {
  return runBackendEntry("propertyHasCapability",
                         [&](DolvanRecorder&) { return recordPropertyHasCapability(key); });
}

Vyl_ErrorHandle_t backendCreate(Vyl_LogHandle_t /*logger*/, const VylBackend_Config_t** config,
                                Vyl_BackendHandle_t* backend) noexcept {
  // Refused before the recorder is created or the output opened.
  const auto refuseNullOut = [backend]() -> Vyl_ErrorHandle_t {
    // A result of 0 means no refusal, so the call goes on to the recording body.
    if (backend != nullptr) return 0;
    DOLVAN_LOG_ERROR("Provided backend handle pointer is NULL");
    return kInvalidArgument;
  };
  // Calls the frame directly because runBackendEntry has no parameter for a check that runs ahead
  // of the body.
  return runRecordedEntry(
      {"backendCreate", kGeneralError}, refuseNullOut,
      [&](DolvanRecorder& recorder) { return recordBackendCreate(recorder, config, backend); });
}

Vyl_ErrorHandle_t backendSetConfig(Vyl_BackendHandle_t backend,
                                   const VylBackend_Config_t** config) noexcept {
  return runBackendEntry("backendSetConfig", [&](DolvanRecorder& recorder) {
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
  return runBackendEntry("backendRegisterOpPackage", [&](DolvanRecorder& recorder) {
    return recordBackendRegisterOpPackage(recorder, handleValue(backend), packagePath,
                                          interfaceProvider, target);
  });
}

Vyl_ErrorHandle_t backendGetSupportedOperations(
    Vyl_BackendHandle_t backend, uint32_t* numOperations,
    const VylBackend_OperationName_t** operations) noexcept {
  return runBackendEntry("backendGetSupportedOperations", [&](DolvanRecorder& recorder) {
    return recordBackendGetSupportedOperations(recorder, handleValue(backend), numOperations,
                                               operations);
  });
}

Vyl_ErrorHandle_t backendValidateOpConfig(Vyl_BackendHandle_t backend,
                                          Vyl_OpConfig_t opConfig) noexcept {
  // opConfig is this function's own copy and the lambda captures it by reference, so that
  // reference is good only until the entry returns.
  return runBackendEntry("backendValidateOpConfig", [&](DolvanRecorder& recorder) {
    return recordBackendValidateOpConfig(recorder, handleValue(backend), opConfig);
  });
}

Vyl_ErrorHandle_t backendFree(Vyl_BackendHandle_t backend) noexcept {
  // A null backend is not refused here, unlike in deviceFree; its handle value goes on to
  // recordBackendFree.
  return runBackendEntry("backendFree", [&](DolvanRecorder& recorder) {
    return recordBackendFree(recorder, handleValue(backend));
  });
}

}  // namespace dolvan
