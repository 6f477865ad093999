// The device configuration printer with the printers of the platform information tree, and the
// recorders of the six device members: deviceCreate, deviceSetConfig, deviceGetInfo, deviceFree,
// deviceGetPlatformInfo and deviceGetInfrastructure.
//
// Each recorder builds one block (see recorders/recorder_pattern.h) and commits it whole, or
// writes nothing; its result goes back to the host unchanged. The device entry functions call
// them under the recorder's call lock, after their own argument checks. Nothing here writes to
// the data file, and the queries hand no results to the host: they record the call and return
// 4950.
//
// The value texts of this family have one blank on each side of '=' (`.customConfig = NULL`,
// `.hardwareInfo = &<pi>`, `.v1 = <pi>_v1`), where the other families write `.customConfig=NULL`.
//
// Names. The printers declare the names they are given as they are (drawn by uniqueName); the
// sub-object names "<x>_v1", "<pi>_hwDevices", "<hw>_cores" and "<pi>_config" are claimed through
// DolvanRecorder::claimName, so one that another declaration holds already is replaced by a
// fresh name derived from it.
#pragma once

#include <string>
#include <vector>

#include "VylInterface.h"
#include "emit/code_writer.h"

namespace dolvan {

// The record type of the device family, as written in the generated source.
constexpr const char* kDeviceConfigType = "VylDevice_Config_t";

// Prints one device configuration (non-null) and appends "&<config variable>" to `elements`.
// `owner` is the device's variable name <d>.
//
// Platform info (option 1): the tree is printed as <d>_hardwareInfo_<n> (a NULL tree gives
// `.hardwareInfo = NULL`), then `VylDevice_Config_t <d>_hardwareInfo_<n>_config = {...};`.
// Custom (option 0): the name <d>_customConfig_<n> is drawn before the pointer is looked at, so a
// dropped or refused custom configuration also uses up its number. A NULL pointer is printed; a
// set pointer is dropped with a warning (0, nothing written or appended) when no backend ID is
// configured, and refused with 1000 otherwise.
// Returns 0, 1000 (refused custom configuration, unsupported record version in the tree) or 1004
// (unknown option, no name drawn). The argument order fits printConfigElements.
Vyl_ErrorHandle_t printDeviceConfig(const VylDevice_Config_t* config, const std::string& owner,
                                    CodeWriter& writer, std::vector<std::string>& elements);

// Prints a platform info (version 1 only) as `VylDevice_PlatformInfo_t <pi> = {...};`, its
// hardware devices <pi>_hwDevice_<n> and their array <pi>_hwDevices first. A NULL hardware device
// pointer is written as NULL whatever the count says. Returns 0, or 1000 for an unsupported
// version anywhere in the tree (the first failure ends the printing; names drawn stay drawn).
Vyl_ErrorHandle_t printDevicePlatformInfo(const VylDevice_PlatformInfo_t& info,
                                          const std::string& infoVar, CodeWriter& writer);
// One hardware device (version 1 only) with its cores <hw>_core_<n> and their array <hw>_cores.
// A set extension pointer logs a warning and is written as NULL. Returns 0 or 1000.
Vyl_ErrorHandle_t printDeviceHardwareDeviceInfo(const VylDevice_HardwareDeviceInfo_t& device,
                                                const std::string& deviceVar, CodeWriter& writer);
// One core (version 1 only). A set extension pointer logs a warning and is written as NULL.
// Returns 0 or 1000.
Vyl_ErrorHandle_t printDeviceCoreInfo(const VylDevice_CoreInfo_t& core, const std::string& coreVar,
                                      CodeWriter& writer);

// deviceCreate: the configuration list (one empty line after each element, the array
// <d>_config_<n>), `Vyl_DeviceHandle_t <d>;`, then the call with the program's `loghandle`.
// Returns 0, 1000, 1004 or 14999.
Vyl_ErrorHandle_t recordDeviceCreate(const std::string& deviceVar,
                                     const VylDevice_Config_t* const* configs);
// deviceSetConfig on a live device: the configuration list, then the call. 0, 1000, 1004, 14999.
Vyl_ErrorHandle_t recordDeviceSetConfig(const std::string& deviceVar,
                                        const VylDevice_Config_t* const* configs);
// deviceGetInfo: declares `const VylDevice_PlatformInfo_t* platformInfo_<n>;` and passes its
// address when the host's out-pointer is set, else passes NULL. The out-pointer is never written.
// Returns 4950 or 14999.
Vyl_ErrorHandle_t recordDeviceGetInfo(const std::string& deviceVar,
                                      const VylDevice_PlatformInfo_t* const* platformInfo);
// deviceFree. Returns 0 or 14999.
Vyl_ErrorHandle_t recordDeviceFree(const std::string& deviceVar);
// deviceGetPlatformInfo with the program's `loghandle`; the out-pointer as for deviceGetInfo (the
// two queries share the platformInfo counter). Returns 4950 or 14999.
Vyl_ErrorHandle_t recordDeviceGetPlatformInfo(const VylDevice_PlatformInfo_t* const* platformInfo);
// deviceGetInfrastructure: with the out-pointer set, a comment line and
// `VylDevice_Infrastructure_t deviceInfra_<n>;`, passed by address; else NULL. Returns 4950 or
// 14999.
Vyl_ErrorHandle_t recordDeviceGetInfrastructure(const VylDevice_Infrastructure_t* infrastructure);

}  // namespace dolvan
