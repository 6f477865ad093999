// The context members of the interface table (slots 9 to 14, 54 and 55), and freeContext, the
// operation behind contextFree.
//
// Every entry takes the recorder's call lock for the whole call, runs the output check (4000
// before any argument is looked at), checks its pointer and handle arguments, creates or looks up
// the context record and hands the call to its recorder, whose result it returns unchanged. The
// entries write no text themselves. None lets an exception escape: an unexpected failure is
// logged and answered with 5999.
//
// Create-shaped calls (contextCreate, contextCreateFromBinary, ...WithSignal) refuse a NULL
// out-pointer with 5000, make a new record named context_<n>, record it, and only when the
// recording succeeded register the record and store its handle through the out-pointer. A failed
// recording leaves no record, only its name's number used up, and hands out no handle:
// contextCreate leaves 0 in the out-pointer (it clears it first), the two create-from-binary
// calls leave the host's value.
#pragma once

#include "VylInterface.h"
#include "log/handle_registry.h"

namespace dolvan {

Vyl_ErrorHandle_t contextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                const VylContext_Config_t** config, Vyl_ContextHandle_t* context);
Vyl_ErrorHandle_t contextSetConfig(Vyl_ContextHandle_t context, const VylContext_Config_t** config);
Vyl_ErrorHandle_t contextGetBinarySize(Vyl_ContextHandle_t context,
                                       Vyl_ContextBinarySize_t* binaryBufferSize);
Vyl_ErrorHandle_t contextGetBinary(Vyl_ContextHandle_t context, void* binaryBuffer,
                                   Vyl_ContextBinarySize_t binaryBufferSize,
                                   Vyl_ContextBinarySize_t* writtenBufferSize);
Vyl_ErrorHandle_t contextCreateFromBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                          const VylContext_Config_t** config,
                                          const void* binaryBuffer,
                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                          Vyl_ContextHandle_t* context,
                                          Vyl_ProfileHandle_t profile);
Vyl_ErrorHandle_t contextFree(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile);
// No handle is looked up here: the recorder refuses unknown backends and devices (5002).
Vyl_ErrorHandle_t contextValidateBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                        const VylContext_Config_t** config,
                                        const void* binaryBuffer,
                                        Vyl_ContextBinarySize_t binaryBufferSize);
// The signal handle is never read; the block passes NULL for it.
Vyl_ErrorHandle_t contextCreateFromBinaryWithSignal(
    Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
    const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
    Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal);

// Frees a context: records contextFree first, then, only when that block was written, removes the
// record and erases the graph mappings to it; a failed recording keeps the context and its graphs
// live, so the host may free it again. Returns the recorder's result; 5002 ("No context
// associated with the provided handle.", nothing recorded) for a handle that is not registered,
// 1002 ("Could not deallocate the context.") when the record vanished before its removal.
// Called with the call lock held and the output open.
Vyl_ErrorHandle_t freeContext(Handle context, Handle profile);

}  // namespace dolvan
