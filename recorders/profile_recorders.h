// The profile configuration printer and the recorders of the seven profile members:
// profileCreate, profileSetConfig, profileGetEvents, profileGetSubEvents, profileGetEventData,
// profileGetExtendedEventData and profileFree.
//
// Each recorder builds one block (see recorders/recorder_pattern.h) and commits it whole, or
// writes nothing; its result goes back to the host unchanged. The profile entry functions call
// them under the recorder's call lock, after their own argument checks. Nothing here writes to
// the data file. The four queries hand no results to the host: they record the call and return
// 4950; their variables (profileEventIds_<n>, numEvents_<n>, ...) are numbered by process-wide
// counters, not per profile, and declared only for out-pointers that are set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "emit/code_writer.h"
#include "log/handle_registry.h"

namespace dolvan {

// The record type of the profile family, as written in the generated source.
constexpr const char* kProfileConfigType = "VylProfile_Config_t";

// Prints one profile configuration (non-null) as `VylProfile_Config_t <name> = {<OPTION>,
// <value>};` and appends "&<name>" to `elements`; `owner` is the profile's variable name <p>.
// Maximum events (option 1): <p>_maxEvents_<n>, `.numMaxEvents=<count>ULL`. Custom (option 0):
// <p>_customConfig_<n>, `.customConfig=NULL`. Unlike the device family, a custom configuration
// whose pointer is set draws no name: it is dropped with a warning (0, nothing written or
// appended) when no backend ID is configured, and refused with 1004 otherwise.
// Returns 0 or 1004 (also for an unknown option, no name drawn). The argument order fits
// printConfigElements.
Vyl_ErrorHandle_t printProfileConfig(const VylProfile_Config_t* config, const std::string& owner,
                                     CodeWriter& writer, std::vector<std::string>& elements);

// profileCreate: `Vyl_ProfileHandle_t <p>;` and the call with the backend text (NULL for handle
// 0) and the level as `(VylProfile_Level_t)<level>`. Returns 0, 4011 (backend handle not
// registered, nothing written) or 12999.
Vyl_ErrorHandle_t recordProfileCreate(const std::string& profileVar, Handle backend,
                                      VylProfile_Level_t level);
// profileSetConfig: the configuration list (one empty line after each element, the array
// <p>_config_<n>). A NULL list pointer writes no array, draws no name and passes NULL. Returns 0,
// 1004 or 12999.
Vyl_ErrorHandle_t recordProfileSetConfig(const std::string& profileVar,
                                         const VylProfile_Config_t* const* configs);
// profileGetEvents: `const VylProfile_EventId_t* profileEventIds_<n>;` and `uint32_t
// numEvents_<n>;` for the out-pointers that are set. Returns 4950 or 12999.
Vyl_ErrorHandle_t recordProfileGetEvents(const std::string& profileVar,
                                         const VylProfile_EventId_t* const* eventIds,
                                         const std::uint32_t* numEvents);
// profileGetSubEvents: subEventIds_<n> and numSubEvents_<n> likewise. Returns 4950 or 12999.
Vyl_ErrorHandle_t recordProfileGetSubEvents(VylProfile_EventId_t eventId,
                                            const VylProfile_EventId_t* const* subEventIds,
                                            const std::uint32_t* numSubEvents);
// profileGetEventData: with the out-pointer set, a comment line and `VylProfile_EventData_t
// eventData_<n>;`. Returns 4950 or 12999.
Vyl_ErrorHandle_t recordProfileGetEventData(VylProfile_EventId_t eventId,
                                            const VylProfile_EventData_t* eventData);
// profileGetExtendedEventData: as profileGetEventData, with extendedEventData_<n>.
Vyl_ErrorHandle_t recordProfileGetExtendedEventData(
    VylProfile_EventId_t eventId, const VylProfile_ExtendedEventData_t* eventData);
// profileFree. Returns 0 or 12999.
Vyl_ErrorHandle_t recordProfileFree(const std::string& profileVar);

}  // namespace dolvan
