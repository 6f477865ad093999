/*
 * Writes device calls as generated source, each recorder building one RecordingBlock and
 * committing it in its last statement. Configurations go through recordConfigList, which is handed
 * printDeviceConfig; a platform-info option then descends through the platform record, its
 * hardware devices and their cores. Each level writes the records it refers to before its own, so
 * the program declares a name before using it. A failure code passes up unchanged from the level
 * that met it, and the recorder then returns without committing, which abandons the text already
 * written to the block.
 */
#include "recorders/device_recorders.h"

#include <cstdint>
#include <utility>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

namespace {

// Returned for a record of any version but 1, at whichever level of the tree it is met.
constexpr Vyl_ErrorHandle_t kUnsupportedVersion = 1000;

constexpr std::uint32_t kRecordVersion1 = 1;

// Numbers the base, giving names such as platformInfo_<n>, for things that can occur repeatedly.
// The parts of one record use claimName instead, because their base already carries a number.
std::string uniqueName(const std::string& base) {
  return DolvanRecorder::getInstance().uniqueName(base);
}

// `<Type> <var> = {(<VersionType>)1, .v1 = <v1Var>};`, the outer record of every tree level;
// `v1Var` is the claimed "<var>_v1".
void writeVersionedRecord(CodeWriter& writer, const char* type, const char* versionType,
                          const std::string& var, const std::string& v1Var) {
  writer.writeStructInit(type, var, {toEnumCast(versionType, kRecordVersion1), ".v1 = " + v1Var});
}

// The procedure shared by deviceCreate and deviceSetConfig: one empty line after each element,
// the array named after the device.
Vyl_ErrorHandle_t recordDeviceConfigList(RecordingBlock& block, const std::string& deviceVar,
                                         const VylDevice_Config_t* const* configs,
                                         std::string& arrayName) {
  return recordConfigList(block, configs, deviceVar, printDeviceConfig, ConfigEmptyLines::afterEach,
                          kDeviceConfigType, arrayName);
}

// The argument of a platform-info query: `&platformInfo_<n>` with its declaration when the host's
// out-pointer is set, else NULL with no name drawn.
std::string platformInfoArgument(CodeWriter& writer,
                                 const VylDevice_PlatformInfo_t* const* platformInfo) {
  // The host's pointer is tested but not followed: the program gets a variable of its own for the
  // call to fill, a new one for each query.
  if (platformInfo == nullptr) return "NULL";
  const std::string var = uniqueName("platformInfo");
  writer.writeDeclaration("const VylDevice_PlatformInfo_t*", var);
  return "&" + var;
}

}  // namespace

// A return of 0 does not promise an element: a custom configuration that the policy drops adds
// nothing to `elements`. A failure can leave nested records in the writer, so the caller must not
// commit the block after one.
Vyl_ErrorHandle_t printDeviceConfig(const VylDevice_Config_t* config, const std::string& owner,
                                    CodeWriter& writer, std::vector<std::string>& elements) {
  switch (config->option) {
    case VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO: {
      // The root of the names in this tree: device_0 gives device_0_hardwareInfo_<n>, to which
      // _config, _v1 and _hwDevices are added. It is drawn even for NULL hardware info, because
      // the configuration's own name is built from it.
      const std::string infoVar = uniqueName(owner + "_hardwareInfo");
      std::string value = ".hardwareInfo = NULL";
      if (config->hardwareInfo != nullptr) {
        const Vyl_ErrorHandle_t result =
            printDevicePlatformInfo(*config->hardwareInfo, infoVar, writer);
        if (result != 0) return result;
        value = ".hardwareInfo = &" + infoVar;
      }
      const std::string configVar = claimName(infoVar + "_config");
      writer.writeStructInit(kDeviceConfigType, configVar,
                             {"VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO", value});
      elements.push_back("&" + configVar);
      return 0;
    }
    case VYL_DEVICE_CONFIG_OPTION_CUSTOM: {
      // Drawn first: a dropped or refused custom configuration uses up its number too.
      const std::string name = uniqueName(owner + "_customConfig");
      if (config->customConfig != nullptr) return customConfigPolicy(ConfigFamily::device);
      writer.writeStructInit(kDeviceConfigType, name,
                             {"VYL_DEVICE_CONFIG_OPTION_CUSTOM", ".customConfig = NULL"});
      elements.push_back("&" + name);
      return 0;
    }
    default:
      return unknownConfigOption(ConfigFamily::device, config->option);
  }
}

Vyl_ErrorHandle_t printDevicePlatformInfo(const VylDevice_PlatformInfo_t& info,
                                          const std::string& infoVar, CodeWriter& writer) {
  // Tested before the contents are read, since the fields used below belong to version 1.
  if (info.version != kRecordVersion1) {
    DOLVAN_LOG_ERROR("Unsupported platformInfo version: %d", static_cast<int>(info.version));
    return kUnsupportedVersion;
  }
  std::string arrayText = "NULL";
  // A NULL list keeps its count: the array text stays NULL while numHwDevices is written as the
  // host gave it.
  if (info.v1.hwDevices != nullptr) {
    std::vector<std::string> devices;
    // Each device is written in full, cores included, before the next one starts. With
    // numHwDevices at 2 the array then lists two device names, without &, because its elements are
    // records and not pointers.
    for (std::uint32_t i = 0; i < info.v1.numHwDevices; ++i) {
      std::string deviceVar = uniqueName(infoVar + "_hwDevice");
      const Vyl_ErrorHandle_t result =
          printDeviceHardwareDeviceInfo(info.v1.hwDevices[i], deviceVar, writer);
      if (result != 0) return result;
      devices.push_back(std::move(deviceVar));
    }
    arrayText = claimName(infoVar + "_hwDevices");
    writer.writeArrayInit("VylDevice_HardwareDeviceInfo_t", arrayText, devices);
  }
  const std::string v1Var = claimName(infoVar + "_v1");
  writer.writeStructInit("VylDevice_PlatformInfoV1_t", v1Var, {info.v1.numHwDevices, arrayText});
  writeVersionedRecord(writer, "VylDevice_PlatformInfo_t", "VylDevice_PlatformInfoVersion_t",
                       infoVar, v1Var);
  return 0;
}

Vyl_ErrorHandle_t printDeviceHardwareDeviceInfo(const VylDevice_HardwareDeviceInfo_t& device,
                                                const std::string& deviceVar, CodeWriter& writer) {
  if (device.version != kRecordVersion1) {
    DOLVAN_LOG_ERROR("Unsupported deviceInfo version: %d", static_cast<int>(device.version));
    return kUnsupportedVersion;
  }
  const VylDevice_HardwareDeviceInfoV1_t& v1 = device.v1;
  std::string coresText = "NULL";
  if (v1.cores != nullptr) {
    std::vector<std::string> cores;
    // Core names extend the device's name, which extends the platform's, so cores of different
    // devices stay apart: a name ending in _hwDevice_1_core_0 belongs to the device ending in
    // _hwDevice_1.
    for (std::uint32_t i = 0; i < v1.numCores; ++i) {
      std::string coreVar = uniqueName(deviceVar + "_core");
      const Vyl_ErrorHandle_t result = printDeviceCoreInfo(v1.cores[i], coreVar, writer);
      if (result != 0) return result;
      cores.push_back(std::move(coreVar));
    }
    coresText = claimName(deviceVar + "_cores");
    writer.writeArrayInit("VylDevice_CoreInfo_t", coresText, cores);
  }
  // An extension costs a warning and not the recording: its content is left out, the device is
  // still written and the result is still 0.
  if (v1.deviceInfoExtension != nullptr) {
    DOLVAN_LOG_WARN("Parsing of backend-specific deviceInfo extensions not supported");
  }
  const std::string v1Var = claimName(deviceVar + "_v1");
  // The initializer is positional, so the values must keep the struct's field order. The closing
  // NULL takes the extension's place even when the host set one.
  writer.writeStructInit("VylDevice_HardwareDeviceInfoV1_t", v1Var,
                         {v1.deviceId, v1.deviceType, v1.numCores, coresText, "NULL"});
  writeVersionedRecord(writer, "VylDevice_HardwareDeviceInfo_t",
                       "VylDevice_HardwareDeviceInfoVersion_t", deviceVar, v1Var);
  return 0;
}

Vyl_ErrorHandle_t printDeviceCoreInfo(const VylDevice_CoreInfo_t& core, const std::string& coreVar,
                                      CodeWriter& writer) {
  if (core.version != kRecordVersion1) {
    DOLVAN_LOG_ERROR("Unsupported coreInfo version: %d", static_cast<int>(core.version));
    return kUnsupportedVersion;
  }
  // As with devices, an extension is no failure; the core's last field is written as NULL.
  if (core.v1.coreInfoExtension != nullptr) {
    DOLVAN_LOG_WARN("Parsing of backend-specific coreInfo extensions not supported");
  }
  const std::string v1Var = claimName(coreVar + "_v1");
  writer.writeStructInit("VylDevice_CoreInfoV1_t", v1Var,
                         {core.v1.coreId, core.v1.coreType, "NULL"});
  writeVersionedRecord(writer, "VylDevice_CoreInfo_t", "VylDevice_CoreInfoVersion_t", coreVar,
                       v1Var);
  return 0;
}

Vyl_ErrorHandle_t recordDeviceCreate(const std::string& deviceVar,
                                     const VylDevice_Config_t* const* configs) {
  RecordingBlock block;
  std::string configArray;
  // Runs before the handle's declaration, so the configuration records and their array stand first
  // in the block, and a refused configuration ends the recording here.
  const Vyl_ErrorHandle_t result = recordDeviceConfigList(block, deviceVar, configs, configArray);
  if (result != 0) return result;
  block.writer().writeDeclaration("Vyl_DeviceHandle_t", deviceVar);
  // loghandle is a fixed word in the generated text, as this recorder receives no log handle. The
  // device goes in by address for the call to fill.
  writeInterfaceCall(block.writer(), "deviceCreate", {"loghandle", configArray, "&" + deviceVar});
  return commitBlock(block, RecordedCall::deviceCreate);
}

Vyl_ErrorHandle_t recordDeviceSetConfig(const std::string& deviceVar,
                                        const VylDevice_Config_t* const* configs) {
  RecordingBlock block;
  std::string configArray;
  const Vyl_ErrorHandle_t result = recordDeviceConfigList(block, deviceVar, configs, configArray);
  if (result != 0) return result;
  writeInterfaceCall(block.writer(), "deviceSetConfig", {deviceVar, configArray});
  return commitBlock(block, RecordedCall::deviceSetConfig);
}

Vyl_ErrorHandle_t recordDeviceGetInfo(const std::string& deviceVar,
                                      const VylDevice_PlatformInfo_t* const* platformInfo) {
  RecordingBlock block;
  // Has to run before the call is written, because it adds the declaration that the returned text
  // refers to.
  const std::string argument = platformInfoArgument(block.writer(), platformInfo);
  writeInterfaceCall(block.writer(), "deviceGetInfo", {deviceVar, argument});
  return commitBlock(block, RecordedCall::deviceGetInfo);
}

Vyl_ErrorHandle_t recordDeviceFree(const std::string& deviceVar) {
  RecordingBlock block;
  writeInterfaceCall(block.writer(), "deviceFree", {deviceVar});
  return commitBlock(block, RecordedCall::deviceFree);
}

Vyl_ErrorHandle_t recordDeviceGetPlatformInfo(const VylDevice_PlatformInfo_t* const* platformInfo) {
  RecordingBlock block;
  const std::string argument = platformInfoArgument(block.writer(), platformInfo);
  // No device takes part, so loghandle stands where deviceGetInfo passes the device.
  writeInterfaceCall(block.writer(), "deviceGetPlatformInfo", {"loghandle", argument});
  return commitBlock(block, RecordedCall::deviceGetPlatformInfo);
}

Vyl_ErrorHandle_t recordDeviceGetInfrastructure(const VylDevice_Infrastructure_t* infrastructure) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::string argument = "NULL";
  if (infrastructure != nullptr) {
    // This note goes into the generated program, above the variable, and only when the host passed
    // a pointer; a NULL pointer gives the bare call.
    writer.writeLine(
        "// Dolvan does not record calls to backend-specific APIs via device infrastructure, "
        "they must be manually inserted if desired.");
    const std::string var = uniqueName("deviceInfra");
    writer.writeDeclaration("VylDevice_Infrastructure_t", var);
    argument = "&" + var;
  }
  writeInterfaceCall(writer, "deviceGetInfrastructure", {argument});
  return commitBlock(block, RecordedCall::deviceGetInfrastructure);
}

}  // namespace dolvan
