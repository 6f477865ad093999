/*
 * Writes device and profile configuration lists into a trace line. A platform information tree is
 * followed top down: the platform record hands its hardware devices to appendArray, and each
 * device does the same with its cores. Records nest, so every level closes its own before
 * returning to the one above.
 */
#include "tests/replay/device_profile_trace.h"

#include <cstdint>

namespace dolvan_replay {
namespace {

constexpr std::uint32_t kVersion1 = 1;

void appendCore(TraceLine& line, const VylDevice_CoreInfo_t& core) {
  line.beginRecord("").u32("version", core.version);
  // The v1 members are read only under version 1, as another version may be laid out differently;
  // the record is still closed.
  if (core.version == kVersion1) {
    line.u32("coreId", core.v1.coreId)
        .u32("coreType", core.v1.coreType)
        .pointer("coreInfoExtension", core.v1.coreInfoExtension);
  }
  line.endRecord();
}

void appendHardwareDevice(TraceLine& line, const VylDevice_HardwareDeviceInfo_t& device) {
  line.beginRecord("").u32("version", device.version);
  if (device.version == kVersion1) {
    const VylDevice_HardwareDeviceInfoV1_t& v1 = device.v1;
    line.u32("deviceId", v1.deviceId).u32("deviceType", v1.deviceType).u32("numCores", v1.numCores);
    // The count is traced on its own above, so a NULL array with numCores 2 still shows the 2.
    appendArray(line, "cores", v1.cores, v1.numCores, appendCore);
    line.pointer("deviceInfoExtension", v1.deviceInfoExtension);
  }
  line.endRecord();
}

void appendPlatformInfo(TraceLine& line, std::string_view name,
                        const VylDevice_PlatformInfo_t* info) {
  // This comes before the version is read and before a record is opened, so the early return
  // leaves nothing unclosed.
  if (info == nullptr) {
    line.pointer(name, nullptr);
    return;
  }
  line.beginRecord(name).u32("version", info->version);
  if (info->version == kVersion1) {
    line.u32("numHwDevices", info->v1.numHwDevices);
    appendArray(line, "hwDevices", info->v1.hwDevices, info->v1.numHwDevices, appendHardwareDevice);
  }
  line.endRecord();
}

void appendDeviceConfig(TraceLine& line, const VylDevice_Config_t& config) {
  line.beginRecord("").u32("option", config.option);
  switch (config.option) {
    case VYL_DEVICE_CONFIG_OPTION_CUSTOM:
      // Just set or NULL is traced, because an address from the host would not match one in the
      // generated program.
      line.pointer("customConfig", config.customConfig);
      break;
    case VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO:
      appendPlatformInfo(line, "hardwareInfo", config.hardwareInfo);
      break;
    default:
      break;
  }
  line.endRecord();
}

void appendProfileConfig(TraceLine& line, const VylProfile_Config_t& config) {
  line.beginRecord("").u32("option", config.option);
  switch (config.option) {
    case VYL_PROFILE_CONFIG_OPTION_CUSTOM:
      line.pointer("customConfig", config.customConfig);
      break;
    case VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS:
      // Written as 64 bits: 18446744073709551615 would shrink to 4294967295 in 32.
      line.u64("numMaxEvents", config.numMaxEvents);
      break;
    default:
      break;
  }
  line.endRecord();
}

}  // namespace

void appendDeviceConfigs(TraceLine& line, std::string_view name,
                         const VylDevice_Config_t* const* configs) {
  appendNullTerminated(line, name, configs, appendDeviceConfig);
}

void appendProfileConfigs(TraceLine& line, std::string_view name,
                          const VylProfile_Config_t* const* configs) {
  appendNullTerminated(line, name, configs, appendProfileConfig);
}

}  // namespace dolvan_replay
