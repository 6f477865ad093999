// The device and profile families end to end: a host drives the library through its interface
// table, the generated program is compiled with the system C compiler and run against the test
// backend, and the backend's trace is compared with what the host did. A device built from a
// platform information tree and a configured profile are handed to contextCreate, graphFinalize,
// graphExecute and contextFree, queried and freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/device_profile_test_fixture.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/device_profile_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_line.h"

namespace {

using dolvan_replay::appendContextConfigs;
using dolvan_replay::appendDeviceConfigs;
using dolvan_replay::appendGraphConfigs;
using dolvan_replay::appendProfileConfigs;
using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;
using dolvan_test::coreInfo;
using dolvan_test::DeviceConfigs;
using dolvan_test::hardwareDevice;
using dolvan_test::opaquePointer;
using dolvan_test::platformInfo;
using dolvan_test::ProfileConfigs;
using dolvan_test::table;

// A pointer value that the trace writes as "set".
const void* const kSet = &kSet;

class DeviceProfileReplay : public dolvan_replay::FamilyReplay {};

TEST_F(DeviceProfileReplay, DeviceAndProfileLifecycleReplaysAsRecorded) {
  // The device: the platform information tree of two cores on one hardware device, a NULL custom
  // configuration, and a custom one that is dropped (no backend ID configured).
  VylDevice_CoreInfo_t cores[] = {coreInfo(0, 0), coreInfo(1, 0)};
  VylDevice_HardwareDeviceInfo_t devices[] = {hardwareDevice(0, 3, cores, 2)};
  const VylDevice_PlatformInfo_t tree = platformInfo(devices, 1);
  DeviceConfigs recordedCreate;  // what the program passes on
  recordedCreate.platformInfo(&tree).custom(nullptr);
  DeviceConfigs hostCreate = recordedCreate;
  hostCreate.custom(opaquePointer());

  Vyl_DeviceHandle_t device = nullptr;
  ASSERT_EQ(
      table().deviceCreate(dolvan::toApiHandle<Vyl_LogHandle_t>(9), hostCreate.get(), &device), 0u);
  {
    TraceLine l = line("deviceCreate");
    l.handle("logger", nullptr);  // the program's own log handle, not the host's
    appendDeviceConfigs(l, "config", recordedCreate.get());
    expect(l.createdHandle("*device", device));
  }

  // Reconfigured: a platform info with an empty (non-NULL) hardware device array, one whose
  // hardware device has no core array and an extension (recorded as NULL), and no tree at all.
  VylDevice_HardwareDeviceInfo_t none[1] = {};
  const VylDevice_PlatformInfo_t empty = platformInfo(none, 0);
  VylDevice_HardwareDeviceInfo_t bare[] = {hardwareDevice(4, 5, nullptr, 2, 1, opaquePointer())};
  const VylDevice_PlatformInfo_t withExtension = platformInfo(bare, 1);
  VylDevice_HardwareDeviceInfo_t bareRecorded[] = {hardwareDevice(4, 5, nullptr, 2)};
  const VylDevice_PlatformInfo_t withoutExtension = platformInfo(bareRecorded, 1);
  DeviceConfigs hostSet;
  hostSet.platformInfo(&empty).platformInfo(&withExtension).platformInfo(nullptr);
  DeviceConfigs recordedSet;
  recordedSet.platformInfo(&empty).platformInfo(&withoutExtension).platformInfo(nullptr);
  ASSERT_EQ(table().deviceSetConfig(device, hostSet.get()), 0u);
  {
    TraceLine l = line("deviceSetConfig");
    l.handle("device", device);
    appendDeviceConfigs(l, "config", recordedSet.get());
    expect(l);
  }

  const VylDevice_PlatformInfo_t* info = nullptr;
  VylDevice_Infrastructure_t infrastructure = nullptr;
  EXPECT_EQ(table().deviceGetInfo(device, &info), 4950u);
  expect(line("deviceGetInfo").handle("device", device).pointer("platformInfo", kSet));
  EXPECT_EQ(table().deviceGetPlatformInfo(nullptr, nullptr), 4950u);
  expect(line("deviceGetPlatformInfo").handle("logger", nullptr).pointer("platformInfo", nullptr));
  EXPECT_EQ(table().deviceGetInfrastructure(&infrastructure), 4950u);
  expect(line("deviceGetInfrastructure").pointer("deviceInfrastructure", kSet));

  // The profile, configured twice; a NULL list reaches the backend as NULL.
  Vyl_ProfileHandle_t profile = nullptr;
  ASSERT_EQ(table().profileCreate(nullptr, 4294967295u, &profile), 0u);
  expect(line("profileCreate")
             .handle("backend", nullptr)
             .u32("level", 4294967295u)
             .createdHandle("*profile", profile));
  ProfileConfigs hostProfile;
  hostProfile.maxEvents(18446744073709551615ull).custom(opaquePointer()).custom(nullptr);
  ProfileConfigs recordedProfile;
  recordedProfile.maxEvents(18446744073709551615ull).custom(nullptr);
  ASSERT_EQ(table().profileSetConfig(profile, hostProfile.get()), 0u);
  {
    TraceLine l = line("profileSetConfig");
    l.handle("profile", profile);
    appendProfileConfigs(l, "config", recordedProfile.get());
    expect(l);
  }
  ASSERT_EQ(table().profileSetConfig(profile, nullptr), 0u);
  expect(line("profileSetConfig").handle("profile", profile).pointer("config", nullptr));

  // Both handed on: the device to a context, the profile to a graph's finalize and execute and to
  // the context's free.
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, device, nullptr, &context), 0u);
  {
    TraceLine l = line("contextCreate");
    l.handle("backend", nullptr).handle("device", device);
    const VylContext_Config_t* noConfigs[] = {nullptr};  // a NULL list is passed as {NULL}
    appendContextConfigs(l, "config", noConfigs);
    expect(l.createdHandle("*context", context));
  }
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context, "profiled graph", nullptr, &graph), 0u);
  {
    TraceLine l = line("graphCreate");
    l.handle("context", context).str("graphName", "profiled graph");
    const VylGraph_Config_t* noConfigs[] = {nullptr};
    appendGraphConfigs(l, "config", noConfigs);
    expect(l.createdHandle("*graph", graph));
  }
  ASSERT_EQ(table().graphFinalize(graph, profile, nullptr), 0u);
  expect(line("graphFinalize")
             .handle("graph", graph)
             .handle("profile", profile)
             .handle("signal", nullptr));
  // With no tensors the program passes its empty arrays.
  ASSERT_EQ(table().graphExecute(graph, nullptr, 0, nullptr, 0, profile, nullptr), 0u);
  expect(line("graphExecute")
             .handle("graph", graph)
             .raw("inputs", "[]")
             .u32("numInputs", 0)
             .raw("outputs", "[]")
             .u32("numOutputs", 0)
             .handle("profile", profile)
             .handle("signal", nullptr));

  // The event queries; the host's out-pointers are never written.
  const VylProfile_EventId_t* ids = nullptr;
  std::uint32_t count = 0;
  VylProfile_EventData_t data{};
  EXPECT_EQ(table().profileGetEvents(profile, &ids, &count), 4950u);
  expect(line("profileGetEvents")
             .handle("profile", profile)
             .pointer("profileEventIds", kSet)
             .pointer("numEvents", kSet));
  EXPECT_EQ(table().profileGetSubEvents(9223372036854775807ull, nullptr, &count), 4950u);
  expect(line("profileGetSubEvents")
             .u64("eventId", 9223372036854775807ull)
             .pointer("subEventIds", nullptr)
             .pointer("numSubEvents", kSet));
  EXPECT_EQ(table().profileGetEventData(8, &data), 4950u);
  expect(line("profileGetEventData").u64("eventId", 8).pointer("eventData", kSet));
  EXPECT_EQ(table().profileGetExtendedEventData(9, nullptr), 4950u);
  expect(line("profileGetExtendedEventData").u64("eventId", 9).pointer("eventData", nullptr));
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(table().contextFree(context, profile), 0u);
  expect(line("contextFree").handle("context", context).handle("profile", profile));
  ASSERT_EQ(table().profileFree(profile), 0u);
  expect(line("profileFree").handle("profile", profile));
  ASSERT_EQ(table().deviceFree(device), 0u);
  expect(line("deviceFree").handle("device", device));
  // Slots 48 to 50 record nothing.
  EXPECT_EQ(table().reserved48(), 1000u);

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.compilerOutput, "");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

// Calls that the library refuses reach the generated program not at all; the recorded ones
// around them replay in order.
TEST_F(DeviceProfileReplay, RefusedCallsAreNotReplayed) {
  Vyl_DeviceHandle_t device = nullptr;
  DeviceConfigs badVersion;
  VylDevice_CoreInfo_t cores[] = {coreInfo(0, 0, 2)};
  VylDevice_HardwareDeviceInfo_t devices[] = {hardwareDevice(0, 0, cores, 1)};
  const VylDevice_PlatformInfo_t tree = platformInfo(devices, 1);
  badVersion.platformInfo(&tree);
  EXPECT_EQ(table().deviceCreate(nullptr, badVersion.get(), &device), 1000u);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(table().deviceCreate(nullptr, nullptr, &device), 0u);
  {
    TraceLine l = line("deviceCreate");
    l.handle("logger", nullptr);
    const VylDevice_Config_t* noConfigs[] = {nullptr};
    appendDeviceConfigs(l, "config", noConfigs);
    expect(l.createdHandle("*device", device));
  }
  Vyl_ProfileHandle_t profile = nullptr;
  EXPECT_EQ(table().profileCreate(dolvan::toApiHandle<Vyl_BackendHandle_t>(77), 1, &profile),
            4011u);
  ASSERT_EQ(table().profileCreate(nullptr, 1, &profile), 0u);
  expect(line("profileCreate")
             .handle("backend", nullptr)
             .u32("level", 1)
             .createdHandle("*profile", profile));
  ProfileConfigs unknown;
  unknown.maxEvents(3).option(2);
  EXPECT_EQ(table().profileSetConfig(profile, unknown.get()), 1004u);
  EXPECT_EQ(table().deviceFree(nullptr), 14000u);
  EXPECT_EQ(table().deviceFree(device), 0u);
  expect(line("deviceFree").handle("device", device));
  EXPECT_EQ(table().deviceFree(device), 14000u);
  EXPECT_EQ(table().deviceGetInfo(device, nullptr), 14000u);

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

// The largest event id is written as the bare decimal constant, which the C compiler accepts
// with a warning of its own ("so large that it is unsigned"); the cast gives the backend the
// exact value.
TEST_F(DeviceProfileReplay, LargestEventIdReachesTheBackendExactly) {
  VylProfile_EventData_t data{};
  EXPECT_EQ(table().profileGetEventData(18446744073709551615ull, &data), 4950u);
  expect(line("profileGetEventData")
             .u64("eventId", 18446744073709551615ull)
             .pointer("eventData", kSet));
  const ReplayResult r = finishAndReplay(/*strict=*/false);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

}  // namespace
