/*
 * Answers the device calls of the interface table and keeps the recorder's set of live devices in
 * step with what was recorded. deviceCreate adds a record under a new handle, deviceSetConfig and
 * deviceGetInfo find it again through lookUpDevice, and freeDevice takes it out. The add and the
 * removal both come after a successful recording, so a nonzero recorder result leaves the set as
 * it was. The argument checks run inside the shared frame, as part of each body.
 */
#include "core/entries/device_entries.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dolvan_recorder.h"
#include "core/entries/recorded_entry.h"
#include "core/records.h"
#include "log/logger.h"
#include "recorders/device_recorders.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kNullOutPointer = 1004;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;
// Covers both a null handle and one with no record; only the logged message tells the two apart.
constexpr Vyl_ErrorHandle_t kInvalidDevice = 14000;
constexpr Vyl_ErrorHandle_t kDeviceGeneralError = 14999;

// The frame of every device entry (recorded_entry.h); an unexpected failure becomes a logged
// 14999.
template <typename Body>
Vyl_ErrorHandle_t runDeviceEntry(const char* member, Body&& body) noexcept {
  return runRecordedEntry({member, kDeviceGeneralError}, std::forward<Body>(body));
}

// The record behind a handle given to deviceSetConfig or deviceGetInfo; null (logged) for 0 and
// for a handle that is not registered.
std::shared_ptr<DolvanDevice> lookUpDevice(DolvanRecorder& recorder, Vyl_DeviceHandle_t device) {
  // Null is tested ahead of the lookup so that it gets its own message; the caller sees an empty
  // pointer either way.
  if (device == nullptr) {
    DOLVAN_LOG_ERROR("Provided device handle is NULL");
    return nullptr;
  }
  std::shared_ptr<DolvanDevice> record = recorder.getDevice(handleValue(device));
  if (!record) DOLVAN_LOG_ERROR("No device associated with the provided handle");
  return record;
}

}  // namespace

Vyl_ErrorHandle_t deviceGetPlatformInfo(Vyl_LogHandle_t /*logger*/,
                                        const VylDevice_PlatformInfo_t** platformInfo) noexcept {
  return runDeviceEntry("deviceGetPlatformInfo",
                        [&](DolvanRecorder&) { return recordDeviceGetPlatformInfo(platformInfo); });
}

Vyl_ErrorHandle_t deviceGetInfrastructure(
    VylDevice_Infrastructure_t* deviceInfrastructure) noexcept {
  return runDeviceEntry("deviceGetInfrastructure", [&](DolvanRecorder&) {
    return recordDeviceGetInfrastructure(deviceInfrastructure);
  });
}

Vyl_ErrorHandle_t deviceCreate(Vyl_LogHandle_t /*logger*/, const VylDevice_Config_t** config,
                               Vyl_DeviceHandle_t* device) noexcept {
  return runDeviceEntry("deviceCreate", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    // This check sits in the body, so unlike backendCreate's it comes after the output check: with
    // an output that cannot be opened, even a null pointer is answered with 4000.
    if (device == nullptr) {
      DOLVAN_LOG_ERROR("Provided device handle pointer is NULL");
      return kNullOutPointer;
    }
    // Registered only once its block is written: a failed create leaves nothing but its number.
    std::shared_ptr<DolvanDevice> record = recorder.newDeviceRecord();
    // The name is read before the record is moved into addDevice; after that move the local
    // pointer is empty.
    const Vyl_ErrorHandle_t result = recordDeviceCreate(record->varName, config);
    if (result != 0) return result;
    const Handle handle = recorder.addDevice(std::move(record));
    // The create block is already written at this point, yet the host gets 1002 and its variable
    // keeps the old value.
    if (handle == 0) {
      DOLVAN_LOG_ERROR("Could not create a new device");
      return kNoRecord;
    }
    *device = toApiHandle<Vyl_DeviceHandle_t>(handle);
    return 0;
  });
}

Vyl_ErrorHandle_t deviceSetConfig(Vyl_DeviceHandle_t device,
                                  const VylDevice_Config_t** config) noexcept {
  return runDeviceEntry("deviceSetConfig", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanDevice> record = lookUpDevice(recorder, device);
    if (!record) return kInvalidDevice;
    return recordDeviceSetConfig(record->varName, config);
  });
}

Vyl_ErrorHandle_t deviceGetInfo(Vyl_DeviceHandle_t device,
                                const VylDevice_PlatformInfo_t** platformInfo) noexcept {
  return runDeviceEntry("deviceGetInfo", [&](DolvanRecorder& recorder) -> Vyl_ErrorHandle_t {
    const std::shared_ptr<DolvanDevice> record = lookUpDevice(recorder, device);
    if (!record) return kInvalidDevice;
    return recordDeviceGetInfo(record->varName, platformInfo);
  });
}

Vyl_ErrorHandle_t deviceFree(Vyl_DeviceHandle_t device) noexcept {
  return runDeviceEntry("deviceFree", [&](DolvanRecorder&) -> Vyl_ErrorHandle_t {
    if (device == nullptr) {
      DOLVAN_LOG_ERROR("Provided device handle is NULL");
      return kInvalidDevice;
    }
    return freeDevice(handleValue(device));
  });
}

Vyl_ErrorHandle_t freeDevice(Handle device) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  // The lookup's reference keeps the record, and so its name, alive through the recording.
  const std::shared_ptr<DolvanDevice> record = recorder.getDevice(device);
  if (!record) {
    DOLVAN_LOG_ERROR("No device associated with the provided handle.");
    return kInvalidDevice;
  }
  const Vyl_ErrorHandle_t result = recordDeviceFree(record->varName);
  if (result != 0) return result;  // not written: the device stays live for a retry
  // A return of 0 means no record was removed; the free is recorded by then, so the host gets 1002
  // in place of the recorder's 0.
  if (recorder.removeDevice(device) == 0) {
    DOLVAN_LOG_ERROR("Could not deallocate the device.");
    return kNoRecord;
  }
  // Only 0 can arrive here, since a nonzero result returned above.
  return result;
}

// The body just returns a constant, so an unexpected failure can come only from the frame; the
// fallback code is therefore the one for a failed output check.
Vyl_ErrorHandle_t notSupportedAfterOutputCheck() noexcept {
  return runRecordedEntry(
      {"notSupportedAfterOutputCheck", kOutputCheckFailed},
      [](DolvanRecorder&) -> Vyl_ErrorHandle_t { return VYL_COMMON_ERROR_NOT_SUPPORTED; });
}

}  // namespace dolvan
