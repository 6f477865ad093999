// The profile members of the interface table (slots 28 to 34) and freeProfile, the operation
// behind profileFree.
//
// Every entry takes the recorder's call lock for the whole call, runs the output check (4000
// before any argument is looked at), checks its pointer and handle arguments, creates or looks up
// the profile record and hands the call to its recorder, whose result it returns unchanged. The
// entries write no text themselves and never write through a query's out-pointer (the queries
// answer the recorders' 4950). None lets an exception escape: an unexpected failure is logged and
// answered with 12999. The event queries of slots 31 to 33 name no profile and resolve no handle.
#pragma once

#include <cstdint>

#include "VylInterface.h"
#include "log/handle_registry.h"

namespace dolvan {

// Refuses a NULL out-pointer with 1004 (no record made); otherwise stores 0 through it, records a
// new record profile_<n>, and only when the recording succeeded registers it and stores its
// handle. A failed recording (an unregistered backend: 4011) leaves 0 there and no record, only
// its name's number used up.
Vyl_ErrorHandle_t profileCreate(Vyl_BackendHandle_t backend, VylProfile_Level_t level,
                                Vyl_ProfileHandle_t* profile) noexcept;
// 12000 for handle 0 and for a handle that names no profile.
Vyl_ErrorHandle_t profileSetConfig(Vyl_ProfileHandle_t profile,
                                   const VylProfile_Config_t** config) noexcept;
Vyl_ErrorHandle_t profileGetEvents(Vyl_ProfileHandle_t profile,
                                   const VylProfile_EventId_t** profileEventIds,
                                   std::uint32_t* numEvents) noexcept;
Vyl_ErrorHandle_t profileGetSubEvents(VylProfile_EventId_t eventId,
                                      const VylProfile_EventId_t** subEventIds,
                                      std::uint32_t* numSubEvents) noexcept;
Vyl_ErrorHandle_t profileGetEventData(VylProfile_EventId_t eventId,
                                      VylProfile_EventData_t* eventData) noexcept;
Vyl_ErrorHandle_t profileGetExtendedEventData(VylProfile_EventId_t eventId,
                                              VylProfile_ExtendedEventData_t* eventData) noexcept;
// 12000 for handle 0; otherwise freeProfile.
Vyl_ErrorHandle_t profileFree(Vyl_ProfileHandle_t profile) noexcept;

// Frees a profile: records profileFree first, then removes the record only when that block was
// written; a failed recording keeps the profile live, so the host may free it again. Returns the
// recorder's result; 12000 ("No profile associated with the provided handle.", nothing recorded)
// for a handle that is not registered; 1002 ("Could not deallocate the profile.") when the record
// vanished between its lookup and its removal. Called with the call lock held and the output open.
Vyl_ErrorHandle_t freeProfile(Handle profile);

}  // namespace dolvan
