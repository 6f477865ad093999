// What the device and profile members of the test backend and the device and profile replay
// tests share: the traces of device configuration lists (with their platform information trees)
// and of profile configuration lists.
#pragma once

#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// A NULL-terminated device configuration list, or NULL: [{option, customConfig=set|NULL} |
// {option, hardwareInfo=<platform info>|NULL}, ...]; an unknown option gives the option alone.
// A platform info is {version, numHwDevices, hwDevices=[{version, deviceId, deviceType,
// numCores, cores=[{version, coreId, coreType, coreInfoExtension=set|NULL}, ...]|NULL,
// deviceInfoExtension=set|NULL}, ...]|NULL}; a record whose version is not 1 gives its version
// alone.
void appendDeviceConfigs(TraceLine& line, std::string_view name,
                         const VylDevice_Config_t* const* configs);

// A NULL-terminated profile configuration list, or NULL: [{option, customConfig=set|NULL} |
// {option, numMaxEvents}, ...]; an unknown option gives the option alone.
void appendProfileConfigs(TraceLine& line, std::string_view name,
                          const VylProfile_Config_t* const* configs);

}  // namespace dolvan_replay
