// The device and profile members of the test backend. Create members hand out fresh handles;
// configuration lists are traced in full (device lists with their platform information trees);
// the queries trace which out-pointers were passed and answer nothing through them.
#include <cstdint>

#include "tests/replay/device_profile_trace.h"
#include "tests/replay/test_backend/test_backend.h"

namespace dolvan_replay {
namespace {

// The 0 returned does not mean that information was delivered: the caller's pointer keeps the
// value it had before the call, so a caller has to initialize it before reading it.
Vyl_ErrorHandle_t deviceGetPlatformInfo(Vyl_LogHandle_t logger,
                                        const VylDevice_PlatformInfo_t** platformInfo) {
  traceCall("deviceGetPlatformInfo", [&](TraceLine& line) {
    line.handle("logger", logger).pointer("platformInfo", platformInfo);
  });
  return 0;
}

// The pointer is traced as it came and is not followed, so the structure behind it stays as the
// caller left it.
Vyl_ErrorHandle_t deviceGetInfrastructure(VylDevice_Infrastructure_t* deviceInfrastructure) {
  traceCall("deviceGetInfrastructure",
            [&](TraceLine& line) { line.pointer("deviceInfrastructure", deviceInfrastructure); });
  return 0;
}

Vyl_ErrorHandle_t deviceCreate(Vyl_LogHandle_t logger, const VylDevice_Config_t** config,
                               Vyl_DeviceHandle_t* device) {
  // Filled in ahead of the trace, which reports the new handle; a null out-pointer is left alone
  // and uses up no handle.
  if (device != nullptr) *device = freshHandle<Vyl_DeviceHandle_t>();
  traceCall("deviceCreate", [&](TraceLine& line) {
    line.handle("logger", logger);
    appendDeviceConfigs(line, "config", config);
    traceOutHandle(line, "device", device);
  });
  return 0;
}

// Uses the same appendDeviceConfigs and the same key as deviceCreate, so a list is written alike
// in both calls and their lines can be compared.
Vyl_ErrorHandle_t deviceSetConfig(Vyl_DeviceHandle_t device, const VylDevice_Config_t** config) {
  traceCall("deviceSetConfig", [&](TraceLine& line) {
    line.handle("device", device);
    appendDeviceConfigs(line, "config", config);
  });
  return 0;
}

// Differs from deviceGetPlatformInfo in being asked of a device, not a logger. It too leaves the
// caller's pointer untouched.
Vyl_ErrorHandle_t deviceGetInfo(Vyl_DeviceHandle_t device,
                                const VylDevice_PlatformInfo_t** platformInfo) {
  traceCall("deviceGetInfo", [&](TraceLine& line) {
    line.handle("device", device).pointer("platformInfo", platformInfo);
  });
  return 0;
}

Vyl_ErrorHandle_t deviceFree(Vyl_DeviceHandle_t device) {
  traceCall("deviceFree", [&](TraceLine& line) { line.handle("device", device); });
  return 0;
}

// The level is recorded as a plain number and is not checked against a range; it has no effect on
// what later profile calls answer.
Vyl_ErrorHandle_t profileCreate(Vyl_BackendHandle_t backend, VylProfile_Level_t level,
                                Vyl_ProfileHandle_t* profile) {
  if (profile != nullptr) *profile = freshHandle<Vyl_ProfileHandle_t>();
  traceCall("profileCreate", [&](TraceLine& line) {
    line.handle("backend", backend).u32("level", level);
    traceOutHandle(line, "profile", profile);
  });
  return 0;
}

// The list is read while the line is built and not stored with the profile.
Vyl_ErrorHandle_t profileSetConfig(Vyl_ProfileHandle_t profile,
                                   const VylProfile_Config_t** config) {
  traceCall("profileSetConfig", [&](TraceLine& line) {
    line.handle("profile", profile);
    appendProfileConfigs(line, "config", config);
  });
  return 0;
}

// Neither the list nor the count is written, unlike backendGetSupportedOperations, which sets a
// count of 0 and a NULL list. A caller that loops over the events must therefore start from a
// count of its own, such as 0.
Vyl_ErrorHandle_t profileGetEvents(Vyl_ProfileHandle_t profile,
                                   const VylProfile_EventId_t** profileEventIds,
                                   uint32_t* numEvents) {
  traceCall("profileGetEvents", [&](TraceLine& line) {
    line.handle("profile", profile)
        .pointer("profileEventIds", profileEventIds)
        .pointer("numEvents", numEvents);
  });
  return 0;
}

// An event id is a number, not a handle, so it is traced with u64. It is not looked up: any id
// gets the same answer.
Vyl_ErrorHandle_t profileGetSubEvents(VylProfile_EventId_t eventId,
                                      const VylProfile_EventId_t** subEventIds,
                                      uint32_t* numSubEvents) {
  traceCall("profileGetSubEvents", [&](TraceLine& line) {
    line.u64("eventId", eventId)
        .pointer("subEventIds", subEventIds)
        .pointer("numSubEvents", numSubEvents);
  });
  return 0;
}

// The event data stays as the caller set it up; only the address passed is noted.
Vyl_ErrorHandle_t profileGetEventData(VylProfile_EventId_t eventId,
                                      VylProfile_EventData_t* eventData) {
  traceCall("profileGetEventData",
            [&](TraceLine& line) { line.u64("eventId", eventId).pointer("eventData", eventData); });
  return 0;
}

// The fields have the same keys as in profileGetEventData, so the call name is what sets the two
// lines apart.
Vyl_ErrorHandle_t profileGetExtendedEventData(VylProfile_EventId_t eventId,
                                              VylProfile_ExtendedEventData_t* eventData) {
  traceCall("profileGetExtendedEventData",
            [&](TraceLine& line) { line.u64("eventId", eventId).pointer("eventData", eventData); });
  return 0;
}

// No state is kept per profile, so there is nothing to release, and a second call with the same
// handle would simply be traced again.
Vyl_ErrorHandle_t profileFree(Vyl_ProfileHandle_t profile) {
  traceCall("profileFree", [&](TraceLine& line) { line.handle("profile", profile); });
  return 0;
}

// Device and profile members share one install function, so a single registration below covers
// both families.
void install(InterfaceTable& table) {
  table.deviceGetPlatformInfo = &deviceGetPlatformInfo;
  table.deviceGetInfrastructure = &deviceGetInfrastructure;
  table.deviceCreate = &deviceCreate;
  table.deviceSetConfig = &deviceSetConfig;
  table.deviceGetInfo = &deviceGetInfo;
  table.deviceFree = &deviceFree;
  table.profileCreate = &profileCreate;
  table.profileSetConfig = &profileSetConfig;
  table.profileGetEvents = &profileGetEvents;
  table.profileGetSubEvents = &profileGetSubEvents;
  table.profileGetEventData = &profileGetEventData;
  table.profileGetExtendedEventData = &profileGetExtendedEventData;
  table.profileFree = &profileFree;
}

// Being const in an unnamed namespace, this name is private to the file, so the other member files
// can use the same one without a clash.
[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
