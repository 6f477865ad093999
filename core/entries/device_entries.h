// The device members of the interface table (slots 37 and 39 to 43), freeDevice, the operation
// behind deviceFree, and notSupportedAfterOutputCheck, the entry of slots 48 to 50.
//
// Every entry takes the recorder's call lock for the whole call, runs the output check (4000
// before any argument is looked at), checks its pointer and handle arguments, creates or looks up
// the device record and hands the call to its recorder, whose result it returns unchanged. The
// entries write no text themselves and never write through a query's out-pointer (the queries
// answer the recorders' 4950). None lets an exception escape: an unexpected failure is logged and
// answered with 14999. The log handles of deviceGetPlatformInfo and deviceCreate are neither
// examined nor recorded.
#pragma once

#include "VylInterface.h"
#include "log/handle_registry.h"

namespace dolvan {

Vyl_ErrorHandle_t deviceGetPlatformInfo(Vyl_LogHandle_t logger,
                                        const VylDevice_PlatformInfo_t** platformInfo) noexcept;
Vyl_ErrorHandle_t deviceGetInfrastructure(
    VylDevice_Infrastructure_t* deviceInfrastructure) noexcept;
// Refuses a NULL out-pointer with 1004. Records a new record device_<n>, and only when the
// recording succeeded registers it and stores its handle through the out-pointer; the out-pointer
// is not cleared first, so a failed recording leaves the host's value (and no record, only its
// name's number used up).
Vyl_ErrorHandle_t deviceCreate(Vyl_LogHandle_t logger, const VylDevice_Config_t** config,
                               Vyl_DeviceHandle_t* device) noexcept;
// 14000 for handle 0 and for a handle that names no device.
Vyl_ErrorHandle_t deviceSetConfig(Vyl_DeviceHandle_t device,
                                  const VylDevice_Config_t** config) noexcept;
Vyl_ErrorHandle_t deviceGetInfo(Vyl_DeviceHandle_t device,
                                const VylDevice_PlatformInfo_t** platformInfo) noexcept;
// 14000 for handle 0; otherwise freeDevice.
Vyl_ErrorHandle_t deviceFree(Vyl_DeviceHandle_t device) noexcept;

// Frees a device: records deviceFree first, then removes the record only when that block was
// written; a failed recording keeps the device live, so the host may free it again. Returns the
// recorder's result; 14000 ("No device associated with the provided handle.", nothing recorded) for
// a handle that is not registered; 1002 ("Could not deallocate the device.") when the record
// vanished between its lookup and its removal. Called with the call lock held and the output open.
Vyl_ErrorHandle_t freeDevice(Handle device);

// Slots 48 to 50: the output check, then 1000 (4000 when the check fails, or when it could not
// be run for an unexpected internal failure). Records nothing, but as the first call after
// loading it opens both output files and writes the header like any recorded call.
Vyl_ErrorHandle_t notSupportedAfterOutputCheck() noexcept;

}  // namespace dolvan
