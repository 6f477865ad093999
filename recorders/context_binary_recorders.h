// The recorders of the five calls that move a context binary between host and backend.
//
// contextGetBinarySize and contextGetBinary fetch a binary: their blocks make the generated
// program ask the real backend for it and save it to "<context>.bin" in the program's working
// directory. contextCreateFromBinary, contextCreateFromBinaryWithSignal and contextValidateBinary
// hand one over: their blocks read the binary back from the data file into a static array, and
// the bytes are appended to the data file together with the block's text, or not at all.
//
// Repeated fetches on one context. The first contextGetBinarySize (with a size pointer) declares
// `Vyl_ContextBinarySize_t <context>_binaryBufferSize;`; later ones pass the same variable again
// without declaring it. The first contextGetBinary uses the names <context>_writtenBufferSize,
// <context>_buffer, <context>_fp and the file <context>.bin; the n-th later one (n = 1, 2, ...)
// appends "_<n>" to each name and writes <context>_<n>.bin, so the program still compiles and no
// fetched binary replaces another. Only blocks that were written count.
//
// Every such name (and <context>_binary of a hand-over) is used as it stands only while no other
// declaration of the program holds it (DolvanRecorder::claimName): a graph named "buffer" is
// context_0_buffer, so the buffer then gets a name derived from that. The file name keeps its form.
//
// Binary sizes. A binary handed over is read into a static array by a 32-bit fread count, so a
// binary of 2^32 bytes or more is refused (logged, nothing written, nothing appended) with the
// recorder's data-failure code: 5005 for the two create-from-binary recorders, 5999 for
// contextValidateBinary. Sizes are never truncated. A NULL binary, and the buffer size of
// contextGetBinary, are written as full 64-bit numbers and never refused.
#pragma once

#include <string>

#include "VylInterface.h"
#include "core/records.h"
#include "log/handle_registry.h"

namespace dolvan {

// The largest binary that a hand-over block can carry.
constexpr Vyl_ContextBinarySize_t kMaxRecordedBinarySize = 0xFFFFFFFFu;

// Declares the size variable (first time only) and passes its address, or passes NULL for a NULL
// size pointer; the host's pointer is never written through. Returns 4950 or 5999.
Vyl_ErrorHandle_t recordContextGetBinarySize(DolvanContext& context,
                                             const Vyl_ContextBinarySize_t* binaryBufferSize);

// malloc of the size (the recorded size variable when there is one, else `binaryBufferSize`),
// the call, then the program writes the buffer to the context's .bin file. The host's buffer and
// written-size pointer are neither read nor written. Returns 4950 or 5999.
Vyl_ErrorHandle_t recordContextGetBinary(DolvanContext& context, const void* binaryBuffer,
                                         Vyl_ContextBinarySize_t binaryBufferSize,
                                         const Vyl_ContextBinarySize_t* writtenBufferSize);

// The block of the new context `contextVar`: profile text, handle declaration, binary array and
// its fread, backend (4011), device (14000), configurations (5000, no empty lines), the call.
// Returns 0, 4011, 5000, 5005, 14000 or 5999.
Vyl_ErrorHandle_t recordContextCreateFromBinary(const std::string& contextVar, Handle backend,
                                                Handle device,
                                                const VylContext_Config_t* const* configs,
                                                const void* binaryBuffer,
                                                Vyl_ContextBinarySize_t binaryBufferSize,
                                                Handle profile);

// As recordContextCreateFromBinary; the call gets a last argument NULL for the signal.
Vyl_ErrorHandle_t recordContextCreateFromBinaryWithSignal(const std::string& contextVar,
                                                          Handle backend, Handle device,
                                                          const VylContext_Config_t* const* configs,
                                                          const void* binaryBuffer,
                                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                                          Handle profile);

// No context takes part: the binary array is binaryBuffer_<n>, the configurations are named
// after the word "context" (context_priority_0, array context_config_<n>). An unknown backend or
// device is refused with 5002. Returns 0, 5000, 5002 or 5999.
Vyl_ErrorHandle_t recordContextValidateBinary(Handle backend, Handle device,
                                              const VylContext_Config_t* const* configs,
                                              const void* binaryBuffer,
                                              Vyl_ContextBinarySize_t binaryBufferSize);

}  // namespace dolvan
