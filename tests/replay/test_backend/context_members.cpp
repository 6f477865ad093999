// The context members of the test backend. Create members hand out fresh handles; the binary
// queries report kTestContextBinarySize and fill the buffer with the deterministic binary, so a
// test can check the .bin files that a replayed program writes; binaries handed over are traced
// as a length and a checksum.
#include <cstdint>

#include "tests/replay/context_trace.h"
#include "tests/replay/test_backend/test_backend.h"

namespace dolvan_replay {
namespace {

// Backend and device are only traced, never checked, so a program that passes null for both still
// gets a context.
Vyl_ErrorHandle_t contextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                const VylContext_Config_t** config, Vyl_ContextHandle_t* context) {
  // This has to come before traceCall: the line built there reports the handle through the same
  // out-pointer.
  if (context != nullptr) *context = freshHandle<Vyl_ContextHandle_t>();
  traceCall("contextCreate", [&](TraceLine& line) {
    line.handle("backend", backend).handle("device", device);
    appendContextConfigs(line, "config", config);
    traceOutHandle(line, "context", context);
  });
  return 0;
}

// The context's handle is not looked up, so a list is accepted for any value, and it has no effect
// on later calls.
Vyl_ErrorHandle_t contextSetConfig(Vyl_ContextHandle_t context,
                                   const VylContext_Config_t** config) {
  traceCall("contextSetConfig", [&](TraceLine& line) {
    line.handle("context", context);
    appendContextConfigs(line, "config", config);
  });
  return 0;
}

// The size is the same for every context, whatever was created in it, so a caller can allocate its
// buffer from it before calling contextGetBinary.
Vyl_ErrorHandle_t contextGetBinarySize(Vyl_ContextHandle_t context,
                                       Vyl_ContextBinarySize_t* binaryBufferSize) {
  if (binaryBufferSize != nullptr) *binaryBufferSize = kTestContextBinarySize;
  traceCall("contextGetBinarySize", [&](TraceLine& line) {
    line.handle("context", context);
    // A star before the name marks the value behind the pointer; the plain name stands for the
    // pointer itself. The check also keeps a null pointer from being dereferenced for the trace.
    if (binaryBufferSize != nullptr) {
      line.u64("*binaryBufferSize", *binaryBufferSize);
    } else {
      line.pointer("binaryBufferSize", nullptr);
    }
  });
  return 0;
}

// The caller's size decides how much is written, not kTestContextBinarySize, so the buffer must
// hold at least binaryBufferSize bytes. A size of 4 fills bytes 0 to 3 and reports 4 as written; a
// size of 0 writes no byte and reports 0.
Vyl_ErrorHandle_t contextGetBinary(Vyl_ContextHandle_t context, void* binaryBuffer,
                                   Vyl_ContextBinarySize_t binaryBufferSize,
                                   Vyl_ContextBinarySize_t* writtenBufferSize) {
  if (binaryBuffer != nullptr) {
    auto* bytes = static_cast<std::uint8_t*>(binaryBuffer);
    // Each byte depends on its index alone, so two calls with the same size give identical
    // contents, and a shorter buffer receives a prefix of a longer one.
    for (std::uint64_t i = 0; i < binaryBufferSize; ++i) bytes[i] = testContextBinaryByte(i);
  }
  // The count is reported even when the buffer is null and nothing was filled; it repeats the size
  // passed in.
  if (writtenBufferSize != nullptr) *writtenBufferSize = binaryBufferSize;
  traceCall("contextGetBinary", [&](TraceLine& line) {
    line.handle("context", context)
        .pointer("binaryBuffer", binaryBuffer)
        .u64("binaryBufferSize", binaryBufferSize);
    if (writtenBufferSize != nullptr) {
      line.u64("*writtenBufferSize", *writtenBufferSize);
    } else {
      line.pointer("writtenBufferSize", nullptr);
    }
  });
  return 0;
}

// Adds the five arguments that the members taking a binary have in common, in the order of their
// parameters. Callers append what follows, such as the new handle and the profile, afterwards, so
// that the whole line keeps parameter order. A change of key or order here alters the lines of all
// three callers.
void traceHandOver(TraceLine& line, Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                   const VylContext_Config_t** config, const void* binaryBuffer,
                   Vyl_ContextBinarySize_t binaryBufferSize) {
  line.handle("backend", backend).handle("device", device);
  appendContextConfigs(line, "config", config);
  line.bytes("binaryBuffer", binaryBuffer, binaryBufferSize)
      .u64("binaryBufferSize", binaryBufferSize);
}

// The binary is traced but not interpreted, so its contents have no influence on the result: any
// bytes yield a new context and the answer 0.
Vyl_ErrorHandle_t contextCreateFromBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                          const VylContext_Config_t** config,
                                          const void* binaryBuffer,
                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                          Vyl_ContextHandle_t* context,
                                          Vyl_ProfileHandle_t profile) {
  if (context != nullptr) *context = freshHandle<Vyl_ContextHandle_t>();
  traceCall("contextCreateFromBinary", [&](TraceLine& line) {
    traceHandOver(line, backend, device, config, binaryBuffer, binaryBufferSize);
    traceOutHandle(line, "context", context);
    line.handle("profile", profile);
  });
  return 0;
}

// Freeing only leaves a line in the trace; no record of the context is held here that would have
// to be dropped.
Vyl_ErrorHandle_t contextFree(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile) {
  traceCall("contextFree",
            [&](TraceLine& line) { line.handle("context", context).handle("profile", profile); });
  return 0;
}

// With no out-pointer and no profile, the shared arguments make up the whole line. The answer is 0
// for any binary.
Vyl_ErrorHandle_t contextValidateBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                        const VylContext_Config_t** config,
                                        const void* binaryBuffer,
                                        Vyl_ContextBinarySize_t binaryBufferSize) {
  traceCall("contextValidateBinary", [&](TraceLine& line) {
    traceHandOver(line, backend, device, config, binaryBuffer, binaryBufferSize);
  });
  return 0;
}

// Works as contextCreateFromBinary does, with the signal as one more field at the end. The line
// carries its own call name, so a test can tell which of the two a replayed program used.
Vyl_ErrorHandle_t contextCreateFromBinaryWithSignal(
    Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
    const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
    Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal) {
  if (context != nullptr) *context = freshHandle<Vyl_ContextHandle_t>();
  traceCall("contextCreateFromBinaryWithSignal", [&](TraceLine& line) {
    traceHandOver(line, backend, device, config, binaryBuffer, binaryBufferSize);
    traceOutHandle(line, "context", context);
    line.handle("profile", profile).handle("signal", signal);
  });
  return 0;
}

// The two ways of creating a context from a binary are separate members, and each needs its own
// assignment.
void install(InterfaceTable& table) {
  table.contextCreate = &contextCreate;
  table.contextSetConfig = &contextSetConfig;
  table.contextGetBinarySize = &contextGetBinarySize;
  table.contextGetBinary = &contextGetBinary;
  table.contextCreateFromBinary = &contextCreateFromBinary;
  table.contextFree = &contextFree;
  table.contextValidateBinary = &contextValidateBinary;
  table.contextCreateFromBinaryWithSignal = &contextCreateFromBinaryWithSignal;
}

// The initializer runs with the file's other static initialization; the constant exists for that
// effect alone.
[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
