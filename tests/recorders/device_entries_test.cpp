// The device entry functions and the not-supported entry of slots 48 to 50, reached through the
// interface table: the output check before any argument check, the NULL out-pointer, handle
// refusals with their two messages, the host's variable left alone by a failed deviceCreate, and
// deviceFree recording before it removes the record.
#include "core/entries/device_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "log/log_api.h"
#include "tests/recorders/device_profile_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::apiHandle;
using dolvan_test::blockOf;
using dolvan_test::DeviceConfigs;
using dolvan_test::table;

class DeviceEntries : public dolvan_test::ContextRecordingTest {
 protected:
  Vyl_DeviceHandle_t newDevice() {
    Vyl_DeviceHandle_t device = nullptr;
    EXPECT_EQ(table().deviceCreate(nullptr, nullptr, &device), 0u);
    EXPECT_NE(device, nullptr);
    return device;
  }
};

// While the output cannot be opened every entry answers 4000 before it looks at an argument
// (deviceCreate with a NULL out-pointer would otherwise be 1004, handle 0 would be 14000).
TEST_F(DeviceEntries, OutputFailureComesBeforeEveryArgumentCheck) {
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);
  const auto& t = table();
  EXPECT_EQ(t.deviceCreate(nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.deviceSetConfig(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.deviceGetInfo(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.deviceFree(nullptr), 4000u);
  EXPECT_EQ(t.deviceGetPlatformInfo(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.deviceGetInfrastructure(nullptr), 4000u);
  EXPECT_EQ(t.reserved48(), 4000u);
  EXPECT_EQ(t.reserved49(), 4000u);
  EXPECT_EQ(t.reserved50(), 4000u);
  EXPECT_FALSE(DolvanRecorder::getInstance().isInitialized());
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("device"), "device_0");
}

// As the first call after loading, slots 48 to 50 open both files and write the header, then
// answer 1000; they record nothing.
class NotSupportedAfterOutputCheck : public dolvan_test::ContextRecordingTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(NotSupportedAfterOutputCheck, OpensTheOutputThenAnswers1000) {
  const auto& t = table();
  const VylInterface_ReservedFn_t slots[] = {t.reserved48, t.reserved49, t.reserved50};
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_EQ(slots[GetParam()](), 1000u);
  EXPECT_TRUE(DolvanRecorder::getInstance().isInitialized());
  EXPECT_EQ(dolvan_test::readFile("dolvan_output.c"), dolvan::programHeader({}, "params.bin"));
  EXPECT_TRUE(dolvan_test::fileExists("params.bin"));
  EXPECT_EQ(dolvan_test::readFile("params.bin"), "");
  EXPECT_EQ(logs(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Slots48To50, NotSupportedAfterOutputCheck, ::testing::Values(0, 1, 2));

TEST_F(DeviceEntries, NullOutPointerIsRefusedWith1004AndMakesNoRecord) {
  openOutput();
  EXPECT_EQ(table().deviceCreate(nullptr, nullptr, nullptr), 1004u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided device handle pointer is NULL"});
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("device"), "device_0");
}

TEST_F(DeviceEntries, CreateRegistersTheRecordAndHandsOutItsHandle) {
  openOutput();
  Vyl_DeviceHandle_t first = nullptr;
  Vyl_DeviceHandle_t second = nullptr;
  ASSERT_EQ(table().deviceCreate(apiHandle<Vyl_LogHandle_t>(77), nullptr, &first), 0u);
  ASSERT_EQ(table().deviceCreate(nullptr, nullptr, &second), 0u);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(DolvanRecorder::getInstance().getDevice(dolvan::handleValue(first))->varName,
            "device_0");
  EXPECT_EQ(DolvanRecorder::getInstance().getDevice(dolvan::handleValue(second))->varName,
            "device_1");
  // The host's log handle is not recorded: the program's own loghandle is.
  EXPECT_EQ(blocks(), blockOf({"const VylDevice_Config_t* device_0_config_0[] = {NULL};",
                               "Vyl_DeviceHandle_t device_0;",
                               "VALIDATE(error, interface.deviceCreate(loghandle, "
                               "device_0_config_0, &device_0));"}) +
                          blockOf({"const VylDevice_Config_t* device_1_config_0[] = {NULL};",
                                   "Vyl_DeviceHandle_t device_1;",
                                   "VALIDATE(error, interface.deviceCreate(loghandle, "
                                   "device_1_config_0, &device_1));"}));
}

// A failed recording leaves the host's variable as it was (deviceCreate does not clear it) and no
// record, only its name's number used up.
TEST_F(DeviceEntries, FailedCreateLeavesTheHostsVariableAndUsesUpTheName) {
  openOutput();
  DeviceConfigs configs;
  configs.option(5);
  Vyl_DeviceHandle_t out = apiHandle<Vyl_DeviceHandle_t>(0xBEEF);
  EXPECT_EQ(table().deviceCreate(nullptr, configs.get(), &out), 1004u);
  EXPECT_EQ(out, apiHandle<Vyl_DeviceHandle_t>(0xBEEF));
  EXPECT_EQ(blocks(), "");
  ASSERT_EQ(table().deviceCreate(nullptr, nullptr, &out), 0u);
  EXPECT_EQ(DolvanRecorder::getInstance().getDevice(dolvan::handleValue(out))->varName, "device_1");
  EXPECT_NE(blocks().find("Vyl_DeviceHandle_t device_1;"), std::string::npos);
}

TEST_F(DeviceEntries, HandleZeroIsRefusedWith14000) {
  openOutput();
  const VylDevice_PlatformInfo_t* info = nullptr;
  EXPECT_EQ(table().deviceSetConfig(nullptr, nullptr), 14000u);
  EXPECT_EQ(table().deviceGetInfo(nullptr, &info), 14000u);
  EXPECT_EQ(table().deviceFree(nullptr), 14000u);
  EXPECT_EQ(logs(), std::vector<std::string>(3, "Provided device handle is NULL"));
  EXPECT_EQ(blocks(), "");
}

// deviceFree records the call while the record still exists, then removes it: later entries
// refuse the handle, and a second free says so with a final full stop.
TEST_F(DeviceEntries, FreeRecordsThenRemoves) {
  openOutput();
  const Vyl_DeviceHandle_t device = newDevice();
  const std::string created = blocks();
  EXPECT_EQ(table().deviceFree(device), 0u);
  EXPECT_EQ(blocks(), created + blockOf({"VALIDATE(error, interface.deviceFree(device_0));"}));
  EXPECT_FALSE(DolvanRecorder::getInstance().getDevice(dolvan::handleValue(device)));
  logs();

  const VylDevice_PlatformInfo_t* info = nullptr;
  EXPECT_EQ(table().deviceSetConfig(device, nullptr), 14000u);
  EXPECT_EQ(table().deviceGetInfo(device, &info), 14000u);
  EXPECT_EQ(table().deviceFree(device), 14000u);
  EXPECT_EQ(logs(), (std::vector<std::string>{"No device associated with the provided handle",
                                              "No device associated with the provided handle",
                                              "No device associated with the provided handle."}));
  EXPECT_EQ(blocks(), created + blockOf({"VALIDATE(error, interface.deviceFree(device_0));"}));
}

// A free whose block cannot be written (14999) keeps the device live: the retry records the free.
TEST_F(DeviceEntries, FailedFreeKeepsTheDeviceForARetry) {
  openOutput();
  const Vyl_DeviceHandle_t device = newDevice();
  const std::string created = blocks();
  {
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(table().deviceFree(device), 14999u);
  }
  EXPECT_EQ(blocks(), created);
  EXPECT_EQ(table().deviceFree(device), 0u);
  EXPECT_EQ(blocks(), created + blockOf({"VALIDATE(error, interface.deviceFree(device_0));"}));
  logs();
  EXPECT_EQ(table().deviceFree(device), 14000u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No device associated with the provided handle."});
}

// The record can vanish while its free is recorded (here a log callback removes it while the
// failed write is reported): the free answers its own write failure, and finds nothing to free
// afterwards.
dolvan::Handle gVanishing = 0;
void removingCallback(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                      va_list args) {
  if (gVanishing != 0) DolvanRecorder::getInstance().removeDevice(gVanishing);
  dolvan_test::recordingCallback(format, level, timestamp, args);
}

TEST_F(DeviceEntries, RecordVanishingDuringAFailedFreeAnswersTheWriteFailure) {
  openOutput();
  const Vyl_DeviceHandle_t device = newDevice();
  Vyl_LogHandle_t logger = nullptr;
  ASSERT_EQ(dolvan::logCreate(removingCallback, VYL_LOG_LEVEL_DEBUG, &logger), 0u);
  gVanishing = dolvan::handleValue(device);
  {
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(table().deviceFree(device), 14999u);
  }
  gVanishing = 0;
  EXPECT_FALSE(dolvan_test::containsText(logs(), "Could not deallocate the device."));
  EXPECT_EQ(table().deviceFree(device), 14000u);
}

TEST_F(DeviceEntries, QueriesRecordAndAnswer4950WithAnyOutPointer) {
  openOutput();
  const Vyl_DeviceHandle_t device = newDevice();
  const std::string created = blocks();
  const VylDevice_PlatformInfo_t* info = nullptr;
  VylDevice_Infrastructure_t infrastructure = nullptr;
  EXPECT_EQ(table().deviceGetInfo(device, &info), 4950u);
  EXPECT_EQ(table().deviceGetPlatformInfo(nullptr, nullptr), 4950u);
  EXPECT_EQ(table().deviceGetPlatformInfo(apiHandle<Vyl_LogHandle_t>(5), &info), 4950u);
  EXPECT_EQ(table().deviceGetInfrastructure(nullptr), 4950u);
  EXPECT_EQ(table().deviceGetInfrastructure(&infrastructure), 4950u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(infrastructure, nullptr);
  EXPECT_EQ(
      blocks(),
      created +
          blockOf({"const VylDevice_PlatformInfo_t* platformInfo_0;",
                   "VALIDATE(error, interface.deviceGetInfo(device_0, &platformInfo_0));"}) +
          blockOf({"VALIDATE(error, interface.deviceGetPlatformInfo(loghandle, NULL));"}) +
          blockOf(
              {"const VylDevice_PlatformInfo_t* platformInfo_1;",
               "VALIDATE(error, interface.deviceGetPlatformInfo(loghandle, &platformInfo_1));"}) +
          blockOf({"VALIDATE(error, interface.deviceGetInfrastructure(NULL));"}) +
          blockOf({"// Dolvan does not record calls to backend-specific APIs via device "
                   "infrastructure, they must be manually inserted if desired.",
                   "VylDevice_Infrastructure_t deviceInfra_0;",
                   "VALIDATE(error, interface.deviceGetInfrastructure(&deviceInfra_0));"}));
}

TEST_F(DeviceEntries, SetConfigRecordsUnderTheDevicesName) {
  openOutput();
  const Vyl_DeviceHandle_t device = newDevice();
  const std::string created = blocks();
  DeviceConfigs configs;
  configs.custom(nullptr);
  EXPECT_EQ(table().deviceSetConfig(device, configs.get()), 0u);
  EXPECT_EQ(blocks(), created + blockOf({"VylDevice_Config_t device_0_customConfig_0 = "
                                         "{VYL_DEVICE_CONFIG_OPTION_CUSTOM, .customConfig = NULL};",
                                         "",
                                         "const VylDevice_Config_t* device_0_config_1[] = "
                                         "{&device_0_customConfig_0, NULL};",
                                         "VALIDATE(error, interface.deviceSetConfig(device_0, "
                                         "device_0_config_1));"}));
}

}  // namespace
