// Helpers of the device and profile tests: configuration arrays that keep their records alive,
// the records of a platform information tree, and the backend ID setting. The recording fixture
// and blockOf come from the context family's helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/support/config_array.h"

namespace dolvan_test {

class DeviceConfigs : public ConfigArray<VylDevice_Config_t> {
 public:
  DeviceConfigs& platformInfo(const VylDevice_PlatformInfo_t* info) {
    add(VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO).hardwareInfo = info;
    return *this;
  }
  DeviceConfigs& custom(void* pointer) {
    add(VYL_DEVICE_CONFIG_OPTION_CUSTOM).customConfig = pointer;
    return *this;
  }
  DeviceConfigs& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

class ProfileConfigs : public ConfigArray<VylProfile_Config_t> {
 public:
  ProfileConfigs& maxEvents(std::uint64_t count) {
    add(VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS).numMaxEvents = count;
    return *this;
  }
  ProfileConfigs& custom(void* pointer) {
    add(VYL_PROFILE_CONFIG_OPTION_CUSTOM).customConfig = pointer;
    return *this;
  }
  ProfileConfigs& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

// The records of a platform information tree; the caller keeps the arrays alive.
inline VylDevice_CoreInfo_t coreInfo(std::uint32_t coreId, std::uint32_t coreType,
                                     std::uint32_t version = 1, void* extension = nullptr) {
  VylDevice_CoreInfo_t core{};
  core.version = version;
  core.v1.coreId = coreId;
  core.v1.coreType = coreType;
  core.v1.coreInfoExtension = extension;
  return core;
}

inline VylDevice_HardwareDeviceInfo_t hardwareDevice(
    std::uint32_t deviceId, std::uint32_t deviceType, VylDevice_CoreInfo_t* cores,
    std::uint32_t numCores, std::uint32_t version = 1, void* extension = nullptr) {
  VylDevice_HardwareDeviceInfo_t device{};
  device.version = version;
  device.v1.deviceId = deviceId;
  device.v1.deviceType = deviceType;
  device.v1.numCores = numCores;
  device.v1.cores = cores;
  device.v1.deviceInfoExtension = extension;
  return device;
}

inline VylDevice_PlatformInfo_t platformInfo(VylDevice_HardwareDeviceInfo_t* devices,
                                             std::uint32_t numDevices, std::uint32_t version = 1) {
  VylDevice_PlatformInfo_t info{};
  info.version = version;
  info.v1.numHwDevices = numDevices;
  info.v1.hwDevices = devices;
  return info;
}

// Configures a backend ID as VylDolvan_initialize would (before the output is opened).
inline void configureBackendId(std::uint32_t id) {
  DolvanConfigList list;
  ASSERT_EQ(dolvan::DolvanRecorder::getInstance().applyConfig(list.backendId(id).get()), 0u);
}

// Any non-null pointer for a custom configuration or an extension (never read through).
inline void* opaquePointer() {
  static int target = 0;
  return &target;
}

}  // namespace dolvan_test
