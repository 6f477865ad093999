// The backend and property members of the interface table (slots 0 to 8).
//
// The recorded entries (propertyHasCapability, backendCreate, backendSetConfig,
// backendRegisterOpPackage, backendGetSupportedOperations, backendValidateOpConfig, backendFree)
// take the recorder's call lock for the whole call, run the output check (4000, nothing recorded,
// when the output cannot be opened) and hand the call to their recorder, whose result they return
// unchanged. Backends have no records, so no entry looks a handle up: the recorders do.
//
// The two answered queries (backendQueryApiVersion, backendQueryBuildId) touch no recorder state,
// open no output, log nothing and record nothing: 4004 for a NULL pointer, else the value is
// stored and 0 returned.
//
// None lets an exception escape: an unexpected failure is logged and answered with 4999.
// A failure leaves the host's output variables untouched.
#pragma once

#include "VylInterface.h"

namespace dolvan {

// The build id that backendQueryBuildId hands out; it lives as long as the library is loaded.
extern const char kDolvanBuildId[];

// Records the query; 4950 when the block was written (the answer is not supplied), or 4999.
Vyl_ErrorHandle_t propertyHasCapability(VylProperty_Key_t key) noexcept;
// A NULL `backend` is refused with 4004 ("Provided backend handle pointer is NULL") before the
// recorder state is created or the output opened. `logger` is not read: the recorded call uses
// the generated program's own log handle. *backend receives the new handle only on success.
Vyl_ErrorHandle_t backendCreate(Vyl_LogHandle_t logger, const VylBackend_Config_t** config,
                                Vyl_BackendHandle_t* backend) noexcept;
Vyl_ErrorHandle_t backendSetConfig(Vyl_BackendHandle_t backend,
                                   const VylBackend_Config_t** config) noexcept;
// Fills core API 2.40.0 and backend API 1.1.0 (the provider record's versions).
Vyl_ErrorHandle_t backendQueryApiVersion(Vyl_ApiVersion_t* pVersion) noexcept;
// Stores the address of kDolvanBuildId.
Vyl_ErrorHandle_t backendQueryBuildId(const char** id) noexcept;
// Each string may be NULL (recorded as NULL).
Vyl_ErrorHandle_t backendRegisterOpPackage(Vyl_BackendHandle_t backend, const char* packagePath,
                                           const char* interfaceProvider,
                                           const char* target) noexcept;
// Records the query (4950); neither output pointer is written.
Vyl_ErrorHandle_t backendGetSupportedOperations(
    Vyl_BackendHandle_t backend, uint32_t* numOperations,
    const VylBackend_OperationName_t** operations) noexcept;
// The recorder is given the copy of the op config that arrived by value.
Vyl_ErrorHandle_t backendValidateOpConfig(Vyl_BackendHandle_t backend,
                                          Vyl_OpConfig_t opConfig) noexcept;
Vyl_ErrorHandle_t backendFree(Vyl_BackendHandle_t backend) noexcept;

}  // namespace dolvan
