// The device blocks: the platform information tree printed innermost first, the configuration
// list with its empty lines, the custom configuration whose name is used up even when it is
// dropped or refused, the version refusals that write nothing but keep their names, and the
// queries that declare a variable only for a set out-pointer.
#include "recorders/device_recorders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/recorders/device_profile_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::blockOf;
using dolvan_test::coreInfo;
using dolvan_test::DeviceConfigs;
using dolvan_test::hardwareDevice;
using dolvan_test::opaquePointer;
using dolvan_test::platformInfo;

// Compared as a whole log entry, so wording, punctuation and the space at the join of the two
// literals must all match. It is expected only where a set custom pointer meets no configured
// backend ID.
const char kCustomWarning[] =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";

// Asking for a name also draws it: the counter behind the base moves on with each call. The tests
// use this as a probe after a recording, where the returned suffix equals the count of names
// already drawn for that base. A result of `device_0_customConfig_1` therefore means that number 0
// was taken. Probing the same base twice in one test would give two different answers.
std::string uniqueName(const std::string& base) {
  return DolvanRecorder::getInstance().uniqueName(base);
}

// Calls the recorders directly instead of going through the interface table, so `device_0` and the
// like are plain strings handed in by the test. No device record has to exist for them, and the
// counters under such a name start at 0 in each test that uses it first.
class DeviceRecorders : public dolvan_test::ContextRecordingTest {
 protected:
  // The base set-up has to run before the output is opened. A fatal failure inside openOutput()
  // makes GoogleTest skip the test body, so no test goes on without the header in place. Anything
  // that must be configured before the opening cannot use this fixture.
  void SetUp() override {
    ContextRecordingTest::SetUp();
    openOutput();
  }
};

TEST_F(DeviceRecorders, CreateWritesTheWorkedExampleByteForByte) {
  // The tree is built from the leaves up because each record only points at the array below it.
  // The arrays are locals of the test and so outlive the recorder call. The helper takes the core
  // pointer before the count, while the printed initializer has the count first: `{0, 3, 2,
  // ..._cores, NULL}`.
  VylDevice_CoreInfo_t cores[] = {coreInfo(0, 0), coreInfo(1, 0)};
  VylDevice_HardwareDeviceInfo_t devices[] = {hardwareDevice(0, 3, cores, 2)};
  const VylDevice_PlatformInfo_t info = platformInfo(devices, 1);
  DeviceConfigs configs;
  // A custom configuration with a NULL pointer needs no backend ID: it is written as
  // `.customConfig = NULL`. That is why the log is expected to be empty below.
  configs.platformInfo(&info).custom(nullptr);

  EXPECT_EQ(dolvan::recordDeviceCreate("device_0", configs.get()), 0u);
  // The order of the lines is what makes the recorded program valid C: every variable is declared
  // before a later line names it. Each core gives its v1 part and then its wrapper, the array of
  // cores follows, then the device built on it, then the platform info, and the configuration line
  // last. Each configuration ends with an empty line, and the list array comes after all of them.
  EXPECT_EQ(
      blocks(),
      blockOf({
          "VylDevice_CoreInfoV1_t device_0_hardwareInfo_0_hwDevice_0_core_0_v1 = {0, 0, NULL};",
          "VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_core_0 = "
          "{(VylDevice_CoreInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_hwDevice_0_core_0_v1};",
          "VylDevice_CoreInfoV1_t device_0_hardwareInfo_0_hwDevice_0_core_1_v1 = {1, 0, NULL};",
          "VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_core_1 = "
          "{(VylDevice_CoreInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_hwDevice_0_core_1_v1};",
          "VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_cores[] = "
          "{device_0_hardwareInfo_0_hwDevice_0_core_0, device_0_hardwareInfo_0_hwDevice_0_core_1};",
          "VylDevice_HardwareDeviceInfoV1_t device_0_hardwareInfo_0_hwDevice_0_v1 = "
          "{0, 3, 2, device_0_hardwareInfo_0_hwDevice_0_cores, NULL};",
          "VylDevice_HardwareDeviceInfo_t device_0_hardwareInfo_0_hwDevice_0 = "
          "{(VylDevice_HardwareDeviceInfoVersion_t)1, .v1 = "
          "device_0_hardwareInfo_0_hwDevice_0_v1};",
          "VylDevice_HardwareDeviceInfo_t device_0_hardwareInfo_0_hwDevices[] = "
          "{device_0_hardwareInfo_0_hwDevice_0};",
          "VylDevice_PlatformInfoV1_t device_0_hardwareInfo_0_v1 = "
          "{1, device_0_hardwareInfo_0_hwDevices};",
          "VylDevice_PlatformInfo_t device_0_hardwareInfo_0 = "
          "{(VylDevice_PlatformInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_v1};",
          "VylDevice_Config_t device_0_hardwareInfo_0_config = "
          "{VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO, .hardwareInfo = &device_0_hardwareInfo_0};",
          "",
          "VylDevice_Config_t device_0_customConfig_0 = {VYL_DEVICE_CONFIG_OPTION_CUSTOM, "
          ".customConfig = NULL};",
          "",
          "const VylDevice_Config_t* device_0_config_0[] = {&device_0_hardwareInfo_0_config, "
          "&device_0_customConfig_0, NULL};",
          "Vyl_DeviceHandle_t device_0;",
          "VALIDATE(error, interface.deviceCreate(loghandle, device_0_config_0, &device_0));",
      }));
  EXPECT_EQ(logs(), std::vector<std::string>{});
}

// A NULL array and an array whose first element is NULL both give the {NULL} array, with no
// empty line before it, for both list-taking recorders.
TEST_F(DeviceRecorders, NullListAndEmptyListGiveTheNullArray) {
  // The terminator is the first element, so this list is present but has no configurations. It
  // must give the same text as no list at all.
  const VylDevice_Config_t* empty[] = {nullptr};
  EXPECT_EQ(dolvan::recordDeviceCreate("device_0", nullptr), 0u);
  EXPECT_EQ(dolvan::recordDeviceCreate("device_1", empty), 0u);
  // The array number belongs to the device name and is shared by create and set-config.
  // `device_0_config_0` went to the create above, so these two calls get 1 and 2, while `device_1`
  // began at 0 with its own counter.
  EXPECT_EQ(dolvan::recordDeviceSetConfig("device_0", nullptr), 0u);
  EXPECT_EQ(dolvan::recordDeviceSetConfig("device_0", empty), 0u);
  EXPECT_EQ(
      blocks(),
      blockOf({"const VylDevice_Config_t* device_0_config_0[] = {NULL};",
               "Vyl_DeviceHandle_t device_0;",
               "VALIDATE(error, interface.deviceCreate(loghandle, device_0_config_0, "
               "&device_0));"}) +
          blockOf({"const VylDevice_Config_t* device_1_config_0[] = {NULL};",
                   "Vyl_DeviceHandle_t device_1;",
                   "VALIDATE(error, interface.deviceCreate(loghandle, device_1_config_0, "
                   "&device_1));"}) +
          blockOf({"const VylDevice_Config_t* device_0_config_1[] = {NULL};",
                   "VALIDATE(error, interface.deviceSetConfig(device_0, device_0_config_1));"}) +
          blockOf({"const VylDevice_Config_t* device_0_config_2[] = {NULL};",
                   "VALIDATE(error, interface.deviceSetConfig(device_0, device_0_config_2));"}));
}

// Without a backend ID a set custom pointer is dropped with a warning: no line, no element, but
// its empty line stays and its name number is used up.
TEST_F(DeviceRecorders, DroppedCustomConfigUsesUpItsNameAndKeepsItsEmptyLine) {
  // The order matters: the dropped pointer comes first and takes number 0, so the recorded NULL
  // entry must appear as `device_0_customConfig_1`. With the two swapped, the gap in the numbering
  // would not show in the block.
  DeviceConfigs configs;
  configs.custom(opaquePointer()).custom(nullptr);
  EXPECT_EQ(dolvan::recordDeviceSetConfig("device_0", configs.get()), 0u);
  // The leading empty string is all that remains of the dropped entry. The list array names only
  // `device_0_customConfig_1`, since a reference to number 0 would point at a variable the
  // recorded program never declares.
  EXPECT_EQ(blocks(), blockOf({"",
                               "VylDevice_Config_t device_0_customConfig_1 = "
                               "{VYL_DEVICE_CONFIG_OPTION_CUSTOM, .customConfig = NULL};",
                               "",
                               "const VylDevice_Config_t* device_0_config_0[] = "
                               "{&device_0_customConfig_1, NULL};",
                               "VALIDATE(error, interface.deviceSetConfig(device_0, "
                               "device_0_config_0));"}));
  // One warning for two custom entries: the NULL one is recorded without any message.
  EXPECT_EQ(logs(), std::vector<std::string>{kCustomWarning});
}

// A platform-info configuration without a tree prints only its configuration line; its number
// is used up, and a second platform info of the same device counts on.
TEST_F(DeviceRecorders, NullHardwareInfoPrintsOnlyTheConfigurationLine) {
  // Serves only as a non-null pointer to go with a count of 0. Its zeroed element has version 0,
  // which the version rule tested further down would refuse, so the success code also shows that
  // the element is not visited.
  VylDevice_HardwareDeviceInfo_t devices[1] = {};
  const VylDevice_PlatformInfo_t noDevices = platformInfo(nullptr, 3);
  const VylDevice_PlatformInfo_t zeroDevices = platformInfo(devices, 0);
  DeviceConfigs configs;
  // The three entries take numbers 0, 1 and 2 in list order. The first has no tree to print, yet
  // the next one is still `device_0_hardwareInfo_1`.
  configs.platformInfo(nullptr).platformInfo(&noDevices).platformInfo(&zeroDevices);
  EXPECT_EQ(dolvan::recordDeviceSetConfig("device_0", configs.get()), 0u);
  EXPECT_EQ(
      blocks(),
      blockOf(
          {"VylDevice_Config_t device_0_hardwareInfo_0_config = "
           "{VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO, .hardwareInfo = NULL};",
           "",
           // A NULL hardware device pointer: NULL, whatever the count says.
           "VylDevice_PlatformInfoV1_t device_0_hardwareInfo_1_v1 = {3, NULL};",
           "VylDevice_PlatformInfo_t device_0_hardwareInfo_1 = "
           "{(VylDevice_PlatformInfoVersion_t)1, .v1 = device_0_hardwareInfo_1_v1};",
           "VylDevice_Config_t device_0_hardwareInfo_1_config = "
           "{VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO, .hardwareInfo = &device_0_hardwareInfo_1};",
           "",
           // A count of 0 with a pointer: the array with no elements.
           "VylDevice_HardwareDeviceInfo_t device_0_hardwareInfo_2_hwDevices[] = {};",
           "VylDevice_PlatformInfoV1_t device_0_hardwareInfo_2_v1 = "
           "{0, device_0_hardwareInfo_2_hwDevices};",
           "VylDevice_PlatformInfo_t device_0_hardwareInfo_2 = "
           "{(VylDevice_PlatformInfoVersion_t)1, .v1 = device_0_hardwareInfo_2_v1};",
           "VylDevice_Config_t device_0_hardwareInfo_2_config = "
           "{VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO, .hardwareInfo = &device_0_hardwareInfo_2};",
           "",
           "const VylDevice_Config_t* device_0_config_0[] = {&device_0_hardwareInfo_0_config, "
           "&device_0_hardwareInfo_1_config, &device_0_hardwareInfo_2_config, NULL};",
           "VALIDATE(error, interface.deviceSetConfig(device_0, device_0_config_0));"}));
}

// Each platform info numbers its hardware devices from 0, each hardware device its cores; a NULL
// core pointer is written NULL whatever the count.
TEST_F(DeviceRecorders, NamesAreNumberedWithinTheirOwner) {
  VylDevice_CoreInfo_t cores[] = {coreInfo(7, 8)};
  // The first device claims 5 cores without an array, which must print as `{1, 2, 5, NULL, NULL}`:
  // the count is kept as given and no core is read. The second uses the largest 32-bit value as
  // its ID, so a signed conversion would show up as -1.
  VylDevice_HardwareDeviceInfo_t first[] = {hardwareDevice(1, 2, nullptr, 5),
                                            hardwareDevice(4294967295u, 0, cores, 1)};
  VylDevice_HardwareDeviceInfo_t second[] = {hardwareDevice(3, 4, nullptr, 0)};
  const VylDevice_PlatformInfo_t a = platformInfo(first, 2);
  const VylDevice_PlatformInfo_t b = platformInfo(second, 1);
  DeviceConfigs configs;
  // Both trees contain a device number 0. The names stay distinct because the owner's name is part
  // of the base: `hardwareInfo_0_hwDevice_0` and `hardwareInfo_1_hwDevice_0`.
  configs.platformInfo(&a).platformInfo(&b);
  ASSERT_EQ(dolvan::recordDeviceSetConfig("device_3", configs.get()), 0u);
  const std::string text = blocks();
  // Only the lines that carry the numbering or a NULL array are checked. Each expected text runs
  // from the three-space indentation to the line break, so extra text at the end of a line makes
  // the search fail.
  for (const char* line : {
           "   VylDevice_HardwareDeviceInfoV1_t device_3_hardwareInfo_0_hwDevice_0_v1 = "
           "{1, 2, 5, NULL, NULL};\n",
           "   VylDevice_CoreInfoV1_t device_3_hardwareInfo_0_hwDevice_1_core_0_v1 = {7, 8, "
           "NULL};\n",
           "   VylDevice_HardwareDeviceInfoV1_t device_3_hardwareInfo_0_hwDevice_1_v1 = "
           "{4294967295, 0, 1, device_3_hardwareInfo_0_hwDevice_1_cores, NULL};\n",
           "   VylDevice_HardwareDeviceInfo_t device_3_hardwareInfo_0_hwDevices[] = "
           "{device_3_hardwareInfo_0_hwDevice_0, device_3_hardwareInfo_0_hwDevice_1};\n",
           "   VylDevice_HardwareDeviceInfoV1_t device_3_hardwareInfo_1_hwDevice_0_v1 = "
           "{3, 4, 0, NULL, NULL};\n",
           "   const VylDevice_Config_t* device_3_config_0[] = {&device_3_hardwareInfo_0_config, "
           "&device_3_hardwareInfo_1_config, NULL};\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
}

// A set extension pointer is warned about once and written as NULL; the call is recorded.
TEST_F(DeviceRecorders, ExtensionsAreWarnedAboutAndWrittenAsNull) {
  // The fourth argument is the extension; the version before it stays 1 so that the record is
  // accepted and the extension is reached.
  VylDevice_CoreInfo_t cores[] = {coreInfo(0, 1, 1, opaquePointer())};
  VylDevice_HardwareDeviceInfo_t devices[] = {hardwareDevice(2, 3, cores, 1, 1, opaquePointer())};
  const VylDevice_PlatformInfo_t info = platformInfo(devices, 1);
  DeviceConfigs configs;
  configs.platformInfo(&info);
  ASSERT_EQ(dolvan::recordDeviceSetConfig("device_0", configs.get()), 0u);
  const std::string text = blocks();
  EXPECT_NE(text.find("device_0_hardwareInfo_0_hwDevice_0_core_0_v1 = {0, 1, NULL};"),
            std::string::npos);
  EXPECT_NE(text.find("device_0_hardwareInfo_0_hwDevice_0_v1 = "
                      "{2, 3, 1, device_0_hardwareInfo_0_hwDevice_0_cores, NULL};"),
            std::string::npos);
  // The core's warning comes before the device's because a device's cores are handled before its
  // own v1 line is composed.
  EXPECT_EQ(logs(), (std::vector<std::string>{
                        "Parsing of backend-specific coreInfo extensions not supported",
                        "Parsing of backend-specific deviceInfo extensions not supported"}));
}

// One tree with a single unsupported version. The title becomes part of the test's name, so it may
// hold only letters, digits and underscores and must differ from the other titles.
struct VersionCase {
  const char* title;
  std::uint32_t platformVersion, deviceVersion, coreVersion;
  const char* message;
};

// Built on DeviceRecorders so that the output is already open when the body runs; the parameter
// interface is added beside it, which leaves the base fixture usable for plain tests.
class DeviceVersions : public DeviceRecorders, public ::testing::WithParamInterface<VersionCase> {};

// A version other than 1 anywhere in the tree ends the whole list with 1000: nothing is written,
// and the names drawn before the failure stay taken.
TEST_P(DeviceVersions, UnsupportedVersionWritesNothingAndKeepsItsNames) {
  const VersionCase& c = GetParam();
  // The version under test sits in the second core, so in that case a complete first core has been
  // processed before the refusal. The empty block below shows that such earlier lines do not reach
  // the file.
  VylDevice_CoreInfo_t cores[] = {coreInfo(0, 0), coreInfo(1, 0, c.coreVersion)};
  VylDevice_HardwareDeviceInfo_t devices[] = {hardwareDevice(0, 3, cores, 2, c.deviceVersion)};
  const VylDevice_PlatformInfo_t info = platformInfo(devices, 1, c.platformVersion);
  DeviceConfigs configs;
  // The custom entry comes first and is valid, so its name is drawn before the platform info is
  // refused. This is what the first name probe below relies on.
  configs.custom(nullptr).platformInfo(&info);
  EXPECT_EQ(dolvan::recordDeviceCreate("device_0", configs.get()), 1000u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), std::vector<std::string>{c.message});
  // These probes show how far the recorder got. A name is drawn before the version of its record
  // is checked, so the refused platform info has still used number 0. The list array is named only
  // after every entry has succeeded, so its counter is untouched.
  EXPECT_EQ(uniqueName("device_0_customConfig"), "device_0_customConfig_1");
  EXPECT_EQ(uniqueName("device_0_hardwareInfo"), "device_0_hardwareInfo_1");
  EXPECT_EQ(uniqueName("device_0_config"), "device_0_config_0");  // the array was never named
  // Device names are drawn only once the platform version has been accepted. With device version
  // 2, the refused device has already taken `hwDevice_0`, so the probe answers 1.
  if (c.platformVersion == 1) {
    EXPECT_EQ(uniqueName("device_0_hardwareInfo_0_hwDevice"), "device_0_hardwareInfo_0_hwDevice_1");
  }
  // Cores are reached only when both outer versions are 1. Core 0 succeeds and core 1 is refused
  // after taking its name, so the next number is 2.
  if (c.platformVersion == 1 && c.deviceVersion == 1) {
    EXPECT_EQ(uniqueName("device_0_hardwareInfo_0_hwDevice_0_core"),
              "device_0_hardwareInfo_0_hwDevice_0_core_2");
  }
}

// The cases go down the tree one level at a time, and between them try a version below 1 and
// versions above it. The last argument turns each title into the readable end of the test name.
INSTANTIATE_TEST_SUITE_P(
    Tree, DeviceVersions,
    ::testing::Values(VersionCase{"PlatformInfo", 0, 1, 1, "Unsupported platformInfo version: 0"},
                      VersionCase{"HardwareDevice", 1, 2, 1, "Unsupported deviceInfo version: 2"},
                      VersionCase{"SecondCore", 1, 1, 2, "Unsupported coreInfo version: 2"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.title; });

// Option 2 is refused with 1004 before a name is drawn; the "%d" form shows the option signed.
TEST_F(DeviceRecorders, UnknownOptionWritesNothing) {
  // A valid entry stands before the unknown one, so the empty output also shows that an accepted
  // entry is not written when a later one fails.
  DeviceConfigs configs;
  configs.custom(nullptr).option(2);
  EXPECT_EQ(dolvan::recordDeviceCreate("device_0", configs.get()), 1004u);
  DeviceConfigs big;
  big.option(4294967295u);
  EXPECT_EQ(dolvan::recordDeviceSetConfig("device_0", big.get()), 1004u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), (std::vector<std::string>{"Unknown config option provided: 2",
                                              "Unknown config option provided: -1"}));
  // Two lists for `device_0` have failed by now, and neither got as far as naming its array.
  EXPECT_EQ(uniqueName("device_0_config"), "device_0_config_0");
}

// The platform-info queries share one counter, declare a variable only for a set out-pointer,
// never write through the host's pointer, and answer 4950.
TEST_F(DeviceRecorders, PlatformInfoQueriesShareOneCounter) {
  // The out variable starts at a real record instead of NULL. Had a recorder stored anything
  // there, even NULL, the comparison with `untouched` would fail.
  const VylDevice_PlatformInfo_t host = platformInfo(nullptr, 0);
  const VylDevice_PlatformInfo_t* const untouched = &host;
  const VylDevice_PlatformInfo_t* out = untouched;
  // The two kinds of query alternate so that the shared counter is visible: deviceGetInfo takes
  // `platformInfo_0` and deviceGetPlatformInfo continues with `platformInfo_1`. Separate counters
  // would give 0 twice, and with it two variables of the same name.
  EXPECT_EQ(dolvan::recordDeviceGetInfo("device_0", &out), 4950u);
  EXPECT_EQ(dolvan::recordDeviceGetPlatformInfo(&out), 4950u);
  EXPECT_EQ(dolvan::recordDeviceGetInfo("device_0", nullptr), 4950u);
  EXPECT_EQ(dolvan::recordDeviceGetPlatformInfo(nullptr), 4950u);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(blocks(),
            blockOf({"const VylDevice_PlatformInfo_t* platformInfo_0;",
                     "VALIDATE(error, interface.deviceGetInfo(device_0, &platformInfo_0));"}) +
                blockOf({"const VylDevice_PlatformInfo_t* platformInfo_1;",
                         "VALIDATE(error, interface.deviceGetPlatformInfo(loghandle, "
                         "&platformInfo_1));"}) +
                blockOf({"VALIDATE(error, interface.deviceGetInfo(device_0, NULL));"}) +
                blockOf({"VALIDATE(error, interface.deviceGetPlatformInfo(loghandle, NULL));"}));
}

// The NULL query runs first, so `deviceInfra_0` in the second block also proves that a query
// without an out-pointer uses up no number.
TEST_F(DeviceRecorders, InfrastructureQueryWritesTheCommentOnlyWithItsVariable) {
  VylDevice_Infrastructure_t infrastructure = nullptr;
  EXPECT_EQ(dolvan::recordDeviceGetInfrastructure(nullptr), 4950u);
  EXPECT_EQ(dolvan::recordDeviceGetInfrastructure(&infrastructure), 4950u);
  EXPECT_EQ(infrastructure, nullptr);
  EXPECT_EQ(blocks(),
            blockOf({"VALIDATE(error, interface.deviceGetInfrastructure(NULL));"}) +
                blockOf({"// Dolvan does not record calls to backend-specific APIs via device "
                         "infrastructure, they must be manually inserted if desired.",
                         "VylDevice_Infrastructure_t deviceInfra_0;",
                         "VALIDATE(error, interface.deviceGetInfrastructure(&deviceInfra_0));"}));
}

// The recorder works from the name alone, and `device_4` was never registered. Looking up the
// handle and removing the record belong to the deviceFree entry, which needs the code returned
// here to decide whether the device may go.
TEST_F(DeviceRecorders, FreeWritesTheCall) {
  EXPECT_EQ(dolvan::recordDeviceFree("device_4"), 0u);
  EXPECT_EQ(blocks(), blockOf({"VALIDATE(error, interface.deviceFree(device_4));"}));
}

// With a backend ID configured, a set custom pointer is refused with 1000 and nothing is
// written; its name is used up all the same.
class DeviceCustomRefused : public dolvan_test::ContextRecordingTest,
                            public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(DeviceCustomRefused, SetCustomPointerIsRefusedWith1000) {
  // The backend ID must be set before the output is opened. This is why the class derives from
  // ContextRecordingTest and calls openOutput() itself: DeviceRecorders would already have opened
  // it in SetUp().
  dolvan_test::configureBackendId(GetParam());
  openOutput();
  DeviceConfigs configs;
  configs.custom(opaquePointer());
  EXPECT_EQ(dolvan::recordDeviceCreate("device_0", configs.get()), 1000u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), std::vector<std::string>{
                        "Custom device config parsing not supported for chosen backend ID"});
  // The name is drawn before the pointer is refused, just as when the entry is dropped with a
  // warning.
  EXPECT_EQ(uniqueName("device_0_customConfig"), "device_0_customConfig_1");
}

// Two different IDs, so that the refusal is not tied to one particular backend.
INSTANTIATE_TEST_SUITE_P(BackendIds, DeviceCustomRefused, ::testing::Values(2u, 7u));

// Every device recorder answers its success code, or 14999 when its block cannot be written.
struct CodeCase {
  // The call is stored as a function without arguments, so one test body can repeat it for
  // recorders with different parameters.
  const char* title;
  std::function<Vyl_ErrorHandle_t()> record;
  Vyl_ErrorHandle_t success;
  // GoogleTest finds this overload by argument-dependent lookup and prints the title for a
  // parameter instead of the raw bytes of the structure.
  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.title; }
};

class DeviceCodes : public DeviceRecorders, public ::testing::WithParamInterface<CodeCase> {};

// The first call must succeed, which shows that the failure of the second comes from the size
// limit and not from the arguments.
TEST_P(DeviceCodes, SuccessAndWriteFailure) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(c.record(), c.success);
  const std::string written = blocks();
  {
    // The limit is the current size plus 10 bytes, less than any of these blocks needs: a file of
    // 500 bytes could grow to 510 only. The inner scope ends the limit before the file is compared
    // again.
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(c.record(), 14999u);
  }
  // The text must equal what stood there before the failed call, so a block that was cut short may
  // not leave its first bytes behind.
  EXPECT_EQ(blocks(), written);
}

// The out-pointers need static storage because the lambdas below capture nothing and run long
// after the parameter list was built. The recorders do not write through them, so they can be
// shared between cases.
const VylDevice_PlatformInfo_t* gInfoOut = nullptr;
VylDevice_Infrastructure_t gInfraOut = nullptr;

// Create, set-config and free report success with 0. The three queries have no real result to hand
// out, so 4950 is their code for a recorded call, and only 14999 means that the block was not
// written.
INSTANTIATE_TEST_SUITE_P(
    Recorders, DeviceCodes,
    ::testing::Values(
        CodeCase{"Create", [] { return dolvan::recordDeviceCreate("device_0", nullptr); }, 0},
        CodeCase{"SetConfig", [] { return dolvan::recordDeviceSetConfig("device_0", nullptr); }, 0},
        CodeCase{"GetInfo", [] { return dolvan::recordDeviceGetInfo("device_0", &gInfoOut); },
                 4950},
        CodeCase{"Free", [] { return dolvan::recordDeviceFree("device_0"); }, 0},
        CodeCase{"GetPlatformInfo", [] { return dolvan::recordDeviceGetPlatformInfo(&gInfoOut); },
                 4950},
        CodeCase{"GetInfrastructure",
                 [] { return dolvan::recordDeviceGetInfrastructure(&gInfraOut); }, 4950}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.title; });

}  // namespace
