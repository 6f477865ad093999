// The backend and property recorders, and the printer of one backend configuration.
//
// Backends have no record of their own: a backend handle is a number handed out by
// recordBackendCreate (1, 2, 3 ..., never reused), and the recorder state's backend-name map
// remembers the variable under which the generated program holds that backend. These recorders
// are the only code that adds to or removes from that map, and they do it through the state's
// own operations (addBackend, removeBackendName), only after their block was written.
//
// Each recorder builds one block (recorders/recorder_pattern.h) and commits it whole, or writes
// nothing to either file; the numbers of names drawn before a failure stay used, the names
// themselves are free again (DolvanRecorder::CallScope). The entry functions call them
// under the recorder's call lock, after the output check, and return their result unchanged.
#pragma once

#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "emit/code_writer.h"
#include "log/handle_registry.h"

namespace dolvan {

// The record type of the backend family, as written in the generated source.
constexpr const char* kBackendConfigType = "VylBackend_Config_t";

// Result codes of the backend family used here (besides 0, 4950, 4011 and the write failure 4999,
// which come from the recorder pattern's tables).
constexpr Vyl_ErrorHandle_t kBackendInvalidArgument = 4004;
constexpr Vyl_ErrorHandle_t kBackendFreeFailed = 4999;

// Prints one backend configuration (non-null) as
//   VylBackend_Config_t backendConfig_<member>_<n> = {<OPTION>, .<member>=<value>};
// and appends "&<name>" to `elements`. A NULL custom pointer is printed as `.customConfig=NULL`;
// a non-NULL one is never printed: with no backend ID configured it is dropped with a warning
// (0, nothing written, nothing appended), otherwise it is refused (4004). An unknown option is
// refused (4004). A refused configuration draws no name and writes nothing.
Vyl_ErrorHandle_t printBackendConfig(DolvanRecorder& recorder, const VylBackend_Config_t* config,
                                     std::vector<std::string>& elements, CodeWriter& writer);

// backendCreate: the configurations (an empty line before each and one after the list), the
// array backend_<k>_config_<n>, `Vyl_BackendHandle_t backend_<k>;` and the call with the
// program's own `loghandle`. Only when the block was written is the next backend handle stored
// in *backend (never NULL here) and mapped to backend_<k>. Returns 0, a printer's 4004, or 4999
// (no handle used up, *backend untouched).
Vyl_ErrorHandle_t recordBackendCreate(DolvanRecorder& recorder,
                                      const VylBackend_Config_t* const* configs,
                                      Vyl_BackendHandle_t* backend);

// backendSetConfig: the handle is resolved first (4011 before any name is drawn), then the
// configurations as for backendCreate and the array <backend text>_config_<n> (NULL_config_<n>
// for handle 0). Returns 0, 4011, 4004 or 4999.
Vyl_ErrorHandle_t recordBackendSetConfig(DolvanRecorder& recorder, Handle backend,
                                         const VylBackend_Config_t* const* configs);

// backendRegisterOpPackage: the three strings as C literals, or NULL for a NULL pointer.
// Returns 0, 4011 or 4999.
Vyl_ErrorHandle_t recordBackendRegisterOpPackage(DolvanRecorder& recorder, Handle backend,
                                                 const char* packagePath,
                                                 const char* interfaceProvider, const char* target);

// backendGetSupportedOperations: declares numOperations_<n> / operations_<n> for each output
// pointer that is not NULL and passes its address (NULL otherwise). The host's pointers are never
// written. Returns 4950, 4011 or 4999.
Vyl_ErrorHandle_t recordBackendGetSupportedOperations(
    DolvanRecorder& recorder, Handle backend, const std::uint32_t* numOperations,
    const VylBackend_OperationName_t* const* operations);

// backendValidateOpConfig: the op config is printed first, under the identifier of its name
// (version 1 with a name) or "opConfig", so its failure is reported before an unknown backend
// handle (4011); the op config's tensor data reaches the data file only with the written block.
// The op config is passed by value in the recorded call. Returns 0, a printer's code (5999 too
// when the tensors' data cannot be appended at the commit), 4011 or 4999.
Vyl_ErrorHandle_t recordBackendValidateOpConfig(DolvanRecorder& recorder, Handle backend,
                                                const Vyl_OpConfig_t& opConfig);

// backendFree: the call is written first; then the handle's name is forgotten. Handle 0 is
// written as backendFree(NULL) and then answered with 4999 ("Could not free backend handle"),
// since no backend was ever mapped under 0. Returns 0, 4011 or 4999.
Vyl_ErrorHandle_t recordBackendFree(DolvanRecorder& recorder, Handle backend);

// propertyHasCapability: the call with the key as (VylProperty_Key_t)<key>; no result is given to
// the host. Returns 4950 or 4999.
Vyl_ErrorHandle_t recordPropertyHasCapability(VylProperty_Key_t key);

}  // namespace dolvan
