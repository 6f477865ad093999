// The backend and property members of the test backend: backendCreate hands out a fresh handle;
// the queries answer with empty results (count 0, no list) so that a replay never reads garbage.
// backendQueryApiVersion and backendQueryBuildId are never recorded and keep their placeholders.
#include "tests/replay/test_backend/test_backend.h"
#include "tests/replay/trace_api.h"

namespace dolvan_replay {
namespace {

// The answer is 0 for every key, so the key makes a difference only to the trace line.
Vyl_ErrorHandle_t propertyHasCapability(VylProperty_Key_t key) {
  traceCall("propertyHasCapability", [&](TraceLine& line) { line.u32("key", key); });
  return 0;
}

Vyl_ErrorHandle_t backendCreate(Vyl_LogHandle_t logger, const VylBackend_Config_t** config,
                                Vyl_BackendHandle_t* backend) {
  // The handle is written before the call is traced, because the trace line is to show the value
  // handed out. With a null out-pointer no handle is drawn at all.
  if (backend != nullptr) *backend = freshHandle<Vyl_BackendHandle_t>();
  traceCall("backendCreate", [&](TraceLine& line) {
    line.handle("logger", logger);
    appendBackendConfigs(line, "config", config);
    traceOutHandle(line, "backend", backend);
  });
  return 0;
}

// The list goes into the trace and nowhere else; nothing is kept for the handle, so later calls on
// it behave as before.
Vyl_ErrorHandle_t backendSetConfig(Vyl_BackendHandle_t backend,
                                   const VylBackend_Config_t** config) {
  traceCall("backendSetConfig", [&](TraceLine& line) {
    line.handle("backend", backend);
    appendBackendConfigs(line, "config", config);
  });
  return 0;
}

// Nothing is loaded or looked up here, so the package path need not exist on the machine that runs
// the replay.
Vyl_ErrorHandle_t backendRegisterOpPackage(Vyl_BackendHandle_t backend, const char* packagePath,
                                           const char* interfaceProvider, const char* target) {
  traceCall("backendRegisterOpPackage", [&](TraceLine& line) {
    line.handle("backend", backend)
        .str("packagePath", packagePath)
        .str("interfaceProvider", interfaceProvider)
        .str("target", target);
  });
  return 0;
}

Vyl_ErrorHandle_t backendGetSupportedOperations(Vyl_BackendHandle_t backend,
                                                uint32_t* numOperations,
                                                const VylBackend_OperationName_t** operations) {
  // Each out-pointer is checked by itself, so a caller may pass just one. The trace shows the
  // pointers, not the 0 and NULL written through them.
  if (numOperations != nullptr) *numOperations = 0;
  if (operations != nullptr) *operations = nullptr;
  traceCall("backendGetSupportedOperations", [&](TraceLine& line) {
    line.handle("backend", backend)
        .pointer("numOperations", numOperations)
        .pointer("operations", operations);
  });
  return 0;
}

// The struct arrives by value, but its name and tensor pointers still refer to the caller's
// memory, which appendOpConfig follows. Every config gets the answer 0, whatever it holds.
Vyl_ErrorHandle_t backendValidateOpConfig(Vyl_BackendHandle_t backend, Vyl_OpConfig_t opConfig) {
  traceCall("backendValidateOpConfig", [&](TraceLine& line) {
    line.handle("backend", backend);
    appendOpConfig(line, "opConfig", opConfig);
  });
  return 0;
}

Vyl_ErrorHandle_t backendFree(Vyl_BackendHandle_t backend) {
  traceCall("backendFree", [&](TraceLine& line) { line.handle("backend", backend); });
  return 0;
}

// Assigning the address lets the compiler check each signature against the member's function
// pointer type. A new member needs its line here as well as its function.
void install(InterfaceTable& table) {
  table.propertyHasCapability = &propertyHasCapability;
  table.backendCreate = &backendCreate;
  table.backendSetConfig = &backendSetConfig;
  table.backendRegisterOpPackage = &backendRegisterOpPackage;
  table.backendGetSupportedOperations = &backendGetSupportedOperations;
  table.backendValidateOpConfig = &backendValidateOpConfig;
  table.backendFree = &backendFree;
}

// Initializing this constant is what passes install on, during static initialization and without a
// call from elsewhere. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
